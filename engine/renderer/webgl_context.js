// WebGL2 on an OffscreenCanvas given by the worker; linked into the wasm build with --js-library.
// Anything that is not a canvas able to give a WebGL2 context yields 0, never an exception.
mergeInto(LibraryManager.library, {
  scrivel_webgl2_create_context__deps: ['$GL', '$Emval'],
  scrivel_webgl2_create_context: function (canvasHandle) {
    var canvas = Emval.toValue(canvasHandle);
    if (!canvas || typeof canvas.getContext !== 'function') return 0;
    try {
      return GL.createContext(canvas, {
        majorVersion: 2, minorVersion: 0, alpha: true, premultipliedAlpha: true,
        antialias: false, depth: false, stencil: false
      }) || 0;
    } catch (e) {
      return 0;
    }
  },
  // The drawing buffer of a canvas is its width and height; an OffscreenCanvas handed to the
  // worker can only be sized here, on the thread that owns it.
  scrivel_webgl2_set_canvas_size__deps: ['$GL'],
  scrivel_webgl2_set_canvas_size: function (contextHandle, width, height) {
    var context = GL.contexts[contextHandle];
    if (!context) return;
    var canvas = context.GLctx.canvas;
    width >>>= 0;
    height >>>= 0;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  },
});
