// The interface's routes: the explorer on "/", the canvas screen on "/canva".
import { createBrowserRouter, Navigate, RouterProvider } from 'react-router';
import { CanvasRoutePage } from '../canvas/CanvasRoute';
import { CANVAS_ROUTE } from '../canvas/route';
import { ExplorerScreen } from '../library/explorer/ExplorerScreen';

function NewCanvasRedirect() {
  // A fresh key: going "back" from a new canvas starts another new canvas, not the same screen.
  return <Navigate to={`${CANVAS_ROUTE}?_k=${Date.now()}`} replace />;
}

const router = createBrowserRouter([
  { path: '/', element: <ExplorerScreen /> },
  { path: CANVAS_ROUTE, element: <CanvasRoutePage /> },
  { path: '*', element: <NewCanvasRedirect /> },
]);

export function AppRoutes() {
  return <RouterProvider router={router} />;
}
