// The interface's routes: the explorer on "/", the canvas screen on "/canva", the information
// pages, and the not-found screen for any other address; all inside the root layout.
import { createBrowserRouter, type RouteObject, RouterProvider } from 'react-router';
import { CanvasRoutePage } from '../canvas/CanvasRoute';
import { CANVAS_ROUTE } from '../canvas/route';
import { ExplorerRoute } from './ExplorerRoute';
import { InfoPage } from './InfoPage';
import { INFO_PAGES } from './infoPages';
import { NotFoundScreen } from './NotFoundScreen';
import { RootLayout } from './RootLayout';

export const shellRoutes: RouteObject[] = [
  {
    element: <RootLayout />,
    children: [
      { path: '/', element: <ExplorerRoute /> },
      { path: CANVAS_ROUTE, element: <CanvasRoutePage /> },
      ...INFO_PAGES.map((content) => ({ path: content.route, element: <InfoPage content={content} /> })),
      { path: '*', element: <NotFoundScreen /> },
    ],
  },
];

const router = createBrowserRouter(shellRoutes);

export function AppRoutes() {
  return <RouterProvider router={router} />;
}
