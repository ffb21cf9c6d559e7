// WebGL2 on an OffscreenCanvas given by the worker; linked into the wasm build with --js-library.
mergeInto(LibraryManager.library, {
  scrivel_webgl2_create_context__deps: ['$GL', '$Emval'],
  scrivel_webgl2_create_context: function (canvasHandle) {
    var canvas = Emval.toValue(canvasHandle);
    return GL.createContext(canvas, {
      majorVersion: 2, minorVersion: 0, alpha: true, premultipliedAlpha: true,
      antialias: false, depth: false, stencil: false
    }) || 0;
  },
  scrivel_webgl2_resize_canvas__deps: ['$GL'],
  scrivel_webgl2_resize_canvas: function (context, width, height) {
    var canvas = GL.contexts[context].GLctx.canvas;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  },
});
