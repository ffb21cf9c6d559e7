// The interface's routes. Until the project library has its start screen, "/" opens a new canvas.
import { createBrowserRouter, Navigate, type RouteObject, RouterProvider } from 'react-router';
import { CanvasRoutePage } from '../canvas/CanvasRoute';
import { CANVAS_ROUTE } from '../canvas/route';
import { InfoPage } from './InfoPage';
import { INFO_PAGES } from './infoPages';
import { NotFoundScreen } from './NotFoundScreen';
import { RootLayout } from './RootLayout';

function NewCanvasRedirect() {
  // A fresh key: going "back" from a new canvas starts another new canvas, not the same screen.
  return <Navigate to={`${CANVAS_ROUTE}?_k=${Date.now()}`} replace />;
}

export const shellRoutes: RouteObject[] = [
  {
    element: <RootLayout />,
    children: [
      { path: '/', element: <NewCanvasRedirect /> },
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
