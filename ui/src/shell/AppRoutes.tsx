// The interface's routes. Until the project library has its start screen, "/" opens a new canvas.
import { createBrowserRouter, Navigate, RouterProvider } from 'react-router';
import { CanvasRoutePage } from '../canvas/CanvasRoute';
import { CANVAS_ROUTE } from '../canvas/route';

function NewCanvasRedirect() {
  // A fresh key: going "back" from a new canvas starts another new canvas, not the same screen.
  return <Navigate to={`${CANVAS_ROUTE}?_k=${Date.now()}`} replace />;
}

const router = createBrowserRouter([
  { path: '/', element: <NewCanvasRedirect /> },
  { path: CANVAS_ROUTE, element: <CanvasRoutePage /> },
  { path: '*', element: <NewCanvasRedirect /> },
]);

export function AppRoutes() {
  return <RouterProvider router={router} />;
}
