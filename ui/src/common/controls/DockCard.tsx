import { ChevronDown } from 'lucide-react';
import { useId, useState, type ReactNode } from 'react';
import './DockCard.css';

export interface DockCardProps {
  title: string;
  /** Controlled expansion; leave unset to let the card keep its own. */
  expanded?: boolean;
  defaultExpanded?: boolean;
  onExpandedChange?(expanded: boolean): void;
  /** Buttons shown at the right of the title bar. */
  actions?: ReactNode;
  className?: string;
  children: ReactNode;
}

/** A titled card of a dock; its title bar collapses and expands it. */
export function DockCard({
  title,
  expanded,
  defaultExpanded = true,
  onExpandedChange,
  actions,
  className,
  children,
}: DockCardProps) {
  const [ownExpanded, setOwnExpanded] = useState(defaultExpanded);
  const isExpanded = expanded ?? ownExpanded;
  const bodyId = useId();
  const toggle = (): void => {
    setOwnExpanded(!isExpanded);
    onExpandedChange?.(!isExpanded);
  };
  return (
    <section className={`dock-card${className ? ` ${className}` : ''}`} data-expanded={isExpanded || undefined} aria-label={title}>
      <div className="dock-card-header">
        <button type="button" className="dock-card-toggle" aria-expanded={isExpanded} aria-controls={bodyId} onClick={toggle}>
          <ChevronDown className="dock-card-chevron" aria-hidden />
          <span className="dock-card-title">{title}</span>
        </button>
        {actions && <div className="dock-card-actions">{actions}</div>}
      </div>
      <div className="dock-card-body" id={bodyId} hidden={!isExpanded}>
        {children}
      </div>
    </section>
  );
}
