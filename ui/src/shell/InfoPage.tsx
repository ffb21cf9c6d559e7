// A static information page pushed over the current screen: a back link, the title, the text.
import { ChevronLeft } from 'lucide-react';
import { useLocation, useNavigate } from 'react-router';
import { HOME_ROUTE } from './links';
import { INFO_PAGE_BACK, INFO_PAGE_LANGUAGE, type InfoPageContent } from './infoPages';
import './InfoPage.css';

/** The key the router gives the entry a page was loaded with, which has nothing before it. */
const FIRST_ENTRY_KEY = 'default';

export function InfoPage({ content }: { content: InfoPageContent }) {
  const navigate = useNavigate();
  const openedDirectly = useLocation().key === FIRST_ENTRY_KEY;
  return (
    <div className="info-page" lang={INFO_PAGE_LANGUAGE}>
      <header className="info-page-header">
        <button
          type="button"
          className="info-page-back"
          // Opened directly (a typed address), there is no screen to go back to: go home instead.
          onClick={() => void (openedDirectly ? navigate(HOME_ROUTE) : navigate(-1))}
        >
          <ChevronLeft aria-hidden />
          {INFO_PAGE_BACK}
        </button>
        <h1 className="info-page-title">{content.title}</h1>
      </header>
      <main className="info-page-body">
        <article className="info-page-text">
          {content.sections.map((section) => (
            <section key={section.heading}>
              <h2>{section.heading}</h2>
              {section.paragraphs.map((paragraph) => (
                <p key={paragraph}>{paragraph}</p>
              ))}
            </section>
          ))}
        </article>
      </main>
    </div>
  );
}
