// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DockCard } from './DockCard';
import { IconButton } from './IconButton';
import { Popover } from './Popover';
import { SearchField } from './SearchField';
import { Tabs } from './Tabs';

afterEach(cleanup);

describe('shared controls', () => {
  it('collapses and expands a dock card from its title bar by keyboard', async () => {
    const onExpandedChange = vi.fn();
    render(
      <DockCard title="Layers" onExpandedChange={onExpandedChange}>
        <p>rows</p>
      </DockCard>,
    );
    const user = userEvent.setup();
    await user.tab();
    const toggle = screen.getByRole('button', { name: 'Layers' });
    expect(document.activeElement).toBe(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    await user.keyboard('{Enter}');
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(screen.getByText('rows').closest('[hidden]')).not.toBeNull();
    expect(onExpandedChange).toHaveBeenLastCalledWith(false);
  });

  it('switches tabs with the arrow keys', async () => {
    function Harness() {
      const [tab, setTab] = useState<'brushes' | 'settings'>('brushes');
      return (
        <Tabs
          label="Brush panel"
          value={tab}
          onValueChange={setTab}
          tabs={[
            { id: 'brushes', label: 'Brushes', content: <p>tiles</p> },
            { id: 'settings', label: 'Settings', content: <p>sliders</p> },
          ]}
        />
      );
    }
    render(<Harness />);
    const user = userEvent.setup();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Brushes' }));
    await user.keyboard('{ArrowRight}');
    expect(screen.getByRole('tab', { name: 'Settings' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('sliders')).toBeTruthy();
  });

  it('clears a search field with its named button or Escape', async () => {
    function Harness() {
      const [text, setText] = useState('');
      return <SearchField label="Search brushes" clearLabel="Clear search" value={text} onChange={setText} />;
    }
    render(<Harness />);
    const user = userEvent.setup();
    const field = screen.getByRole('searchbox', { name: 'Search brushes' });
    await user.type(field, 'neon');
    await user.click(screen.getByRole('button', { name: 'Clear search' }));
    expect((field as HTMLInputElement).value).toBe('');
    expect(document.activeElement).toBe(field);
    await user.type(field, 'ink{Escape}');
    expect((field as HTMLInputElement).value).toBe('');
  });

  it('names icon buttons by their label and announces pressed and disabled states', async () => {
    const onClick = vi.fn();
    render(
      <>
        <IconButton label="Lock layer" icon={<Plus />} pressed onClick={onClick} />
        <IconButton label="Delete layer" icon={<Plus />} disabled onClick={onClick} />
      </>,
    );
    const lock = screen.getByRole('button', { name: 'Lock layer' });
    expect(lock.getAttribute('aria-pressed')).toBe('true');
    const remove = screen.getByRole('button', { name: 'Delete layer' });
    expect(remove).toHaveProperty('disabled', true);
    const user = userEvent.setup();
    await user.click(remove);
    await user.click(lock);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it('opens a titled popover from its trigger and closes it with Escape', async () => {
    render(
      <Popover title="Blend mode" width={240} trigger={<button type="button">Normal</button>}>
        <button type="button">Multiply</button>
      </Popover>,
    );
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Normal' }));
    const dialog = screen.getByRole('dialog', { name: 'Blend mode' });
    expect(dialog.style.width).toBe('240px');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
