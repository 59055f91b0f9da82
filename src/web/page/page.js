// Starts the viewer in the page and sizes its drawing area as a tiling window
// manager sizes a window: the whole viewport, in the display's own pixels, so
// that the picture is sharp at any devicePixelRatio. A change of size, of
// devicePixelRatio, the tab shown again, or WebGL given back after the
// browser took it away draws the kept picture again. What keeps the page
// from drawing is said in a sentence on the page itself.
'use strict';

// Marks on the page's timeline (performance.mark), which script/web bench
// reads: julia-page-script, julia-program-started, julia-drawing-area-WxH at
// each size given, julia-frame-begun-N (the frame's glClear),
// julia-frame-drawn-N (its last draw handed to WebGL, after the copy to the
// canvas) and julia-frame-shown-N; and the measure julia-frame-N, from
// begun to drawn: the page's own part of the frame. The checks read the
// root's data-frames and data-drawn, and data-printed once the printed
// picture is drawn.
(() => {
  performance.mark('julia-page-script');
  const canvas = document.getElementById('drawing-area');
  const message = document.getElementById('message');
  const root = document.documentElement;
  // Each sentence in the reader's language (language.js).
  const _ = window.juliaText;

  const fail = (sentence) => {
    if (root.dataset.state === 'failed') {
      return;
    }
    root.dataset.state = 'failed';
    canvas.hidden = true;
    message.textContent = sentence;
  };

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail(_('This page draws its picture with WebAssembly, which this browser lacks or has turned off.'));
    return;
  }
  // The drawing area's WebGL, made here with the attributes emscripten's
  // GLUT asks for, and its drawing buffer kept once shown: whatever reads the
  // canvas later (Save image as, Copy image, a share, toBlob) gets the frame
  // on screen, where a buffer not kept reads black. GLUT's own request then
  // gets this context: a canvas has one.
  const gl = canvas.getContext('webgl', {
    alpha: false, antialias: false, depth: true, stencil: false, preserveDrawingBuffer: true,
  });
  if (!gl) {
    fail(_('This page draws its picture with WebGL, which this browser lacks or has turned off.'));
    return;
  }

  const memoryRefused = (what) => /\bOOM\b|memory/i.test(String(what));
  const failWith = (what) => {
    if (memoryRefused(what)) {
      fail(_('This page needs about 45 MB of memory to draw its picture, and the browser refused it.'));
    } else {
      // TRANSLATORS: %s is the browser's own description of the error.
      fail(_('The picture could not be drawn: %s').replace('%s', () => String(what)));
    }
  };
  window.addEventListener('error', (event) => failWith(event.error || event.message));
  window.addEventListener('unhandledrejection', (event) => failWith(event.reason));

  // The drawing area's size in device pixels: the CSS size times
  // devicePixelRatio, or the browser's own count of the device pixels where it
  // gives one that agrees (with a fractional ratio, the pixels it actually
  // snaps the area to). An emulated ratio, as in a browser's device mode, is
  // left out of that count, hence the check.
  let size = { width: 0, height: 0 };
  const measured = (entry) => {
    const ratio = window.devicePixelRatio || 1;
    const css = entry ? entry.contentRect : { width: canvas.clientWidth, height: canvas.clientHeight };
    const scaled = { width: Math.round(css.width * ratio), height: Math.round(css.height * ratio) };
    const box = entry && entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (box && Math.abs(box.inlineSize - scaled.width) <= 1 && Math.abs(box.blockSize - scaled.height) <= 1) {
      return { width: box.inlineSize, height: box.blockSize };
    }
    return scaled;
  };

  let started = false;
  // While WebGL is taken away nothing is drawn: the size is kept for the
  // frame drawn when it is given back.
  let lost = false;
  // While the page is laid out for paper its drawing area is out of the
  // layout (page.css): the sizes seen then are not the screen's.
  let printing = false;
  const resize = (wanted, always) => {
    // Laid out for paper, or out of the layout (a failure's, a print's):
    // nothing to draw, and the size in force is kept for the return, which
    // draws again only if it differs.
    if (printing || wanted.width < 1 || wanted.height < 1) {
      return;
    }
    if (!started || lost) {
      size = wanted;
      return;
    }
    if (!always && wanted.width === size.width && wanted.height === size.height) {
      return;
    }
    size = wanted;
    performance.mark(`julia-drawing-area-${size.width}x${size.height}`);
    // A size given again would clear the picture on screen until the redraw.
    if (canvas.width !== size.width || canvas.height !== size.height) {
      canvas.width = size.width;
      canvas.height = size.height;
    }
    window.Module._juliaDrawingAreaResized();
  };

  if (typeof ResizeObserver === 'function') {
    const observer = new ResizeObserver((entries) => resize(measured(entries[entries.length - 1]), false));
    try {
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch {
      // A browser without that box: the CSS size times the ratio.
      observer.observe(canvas);
    }
  }
  window.addEventListener('resize', () => resize(measured(null), false));
  // A devicePixelRatio change that leaves the CSS size alone (a zoom, another
  // display) is not a resize for every browser.
  const watchRatio = () => {
    window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      resize(measured(null), false);
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      resize(measured(null), true);
    }
  });

  // The browser may take WebGL away (a GPU reset, too many pages using it, a
  // phone freeing the memory of a page put aside) and give it back. The page
  // asks for it back and waits; once it is back, the drawing layer makes its
  // GPU objects again and the kept picture is drawn again, at the size in
  // force then, as after a resize. Chromium gives it back 1 s after its GPU
  // process crashed (docs/web.md), and only to a page that is shown (it
  // restores none in a hidden tab, and a phone's page is hidden while put
  // aside), so the wait counts only time that the page is shown: after 10 s
  // of that, ten times Chromium's, it says that the picture cannot be
  // drawn. Should WebGL come back even then, the picture does too.
  const lostFor = 10_000;
  const lostSentence = _('The browser took WebGL away from this page, and the picture cannot be drawn without it: reload the page.');
  let waitLeft = 0;
  let waitFrom = 0;
  let waitTimer = null;
  // Whether the page gave up waiting, rather than failing for another cause.
  let gaveUp = false;
  const pauseWait = () => {
    if (waitTimer !== null) {
      clearTimeout(waitTimer);
      waitTimer = null;
      waitLeft -= performance.now() - waitFrom;
    }
  };
  const resumeWait = () => {
    if (lost && waitTimer === null && document.visibilityState === 'visible' && root.dataset.state === 'waiting') {
      waitFrom = performance.now();
      waitTimer = setTimeout(() => {
        waitTimer = null;
        gaveUp = true;
        fail(lostSentence);
      }, Math.max(0, waitLeft));
    }
  };
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      resumeWait();
    } else {
      pauseWait();
    }
  });
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();
    if (root.dataset.state === 'failed') {
      return;
    }
    lost = true;
    root.dataset.state = 'waiting';
    message.textContent = _('The picture will be back in a moment.');
    waitLeft = lostFor;
    resumeWait();
  });
  canvas.addEventListener('webglcontextrestored', () => {
    if (!lost || !(root.dataset.state === 'waiting' || gaveUp)) {
      return;
    }
    pauseWait();
    lost = false;
    gaveUp = false;
    delete root.dataset.state;
    canvas.hidden = false;
    message.textContent = '';
    // Drawn at the size in force before; shown again, the canvas is told
    // of another, if the viewport changed meanwhile.
    resize(size, true);
  });

  let frames = 0;
  // Frames drawn for the printed picture are not the screen's, and are not
  // counted.
  let drawingForPrint = false;
  window.Module = {
    canvas,
    // Called by the drawing layer at each glClear: the next frame begins.
    onClear: () => drawingForPrint || performance.mark(`julia-frame-begun-${frames + 1}`),
    // Called by the drawing layer at each glFlush with the points drawn since
    // the one before: a frame has been drawn when there were any.
    // Its number and size go on the page's root (data-frames, data-drawn)
    // once the browser has taken it.
    onFlush: (points) => {
      if (points > 0 && !drawingForPrint) {
        frames += 1;
        const frame = frames;
        const drawn = `${canvas.width}x${canvas.height}`;
        performance.mark(`julia-frame-drawn-${frame}`);
        // A measure from a mark never made would throw, and end the page.
        if (performance.getEntriesByName(`julia-frame-begun-${frame}`).length) {
          performance.measure(`julia-frame-${frame}`, `julia-frame-begun-${frame}`, `julia-frame-drawn-${frame}`);
        }
        requestAnimationFrame(() => {
          performance.mark(`julia-frame-shown-${frame}`);
          root.dataset.frames = String(frame);
          root.dataset.drawn = drawn;
          drawPrintedLater();
        });
      }
    },
    onAbort: (what) => failWith(what),
    // main has created the window and asked for 800 x 800; the page now
    // gives it the whole viewport before the first frame, as a tiling
    // manager does.
    postRun: [() => {
      performance.mark('julia-program-started');
      started = true;
      resize(size.width > 0 && size.height > 0 ? size : measured(null), true);
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };

  // Printed, the picture is square, whatever the screen's shape: drawn once
  // at printSide x printSide (the picture's 1001 samples a pixel each) into
  // a canvas of its own (#printed, which only paper shows, page.css), and
  // kept, since the picture never changes. It is drawn once the screen has
  // been still for printQuiet after a frame, not at beforeprint: Chromium
  // paints a canvas drawn while it prints at the scale of other paper (on
  // Letter, 97 % of the page, off centre). The screen's frame is drawn again
  // after it in the same task, before the browser shows anything: the screen
  // stays as it was. Printed sooner, the picture is drawn at beforeprint; a
  // page with no picture, or without WebGL, prints an empty page.
  const printSide = 1000;
  const printQuiet = 3_000;
  const printed = document.getElementById('printed');
  let printedDrawn = false;
  let printTimer = null;
  const drawPrinted = () => {
    if (printedDrawn || frames === 0 || lost || gl.isContextLost() || root.dataset.state === 'failed') {
      return;
    }
    const screen = { width: canvas.width, height: canvas.height };
    drawingForPrint = true;
    try {
      canvas.width = printSide;
      canvas.height = printSide;
      window.Module._juliaDrawNow();
      printed.width = printSide;
      printed.height = printSide;
      printed.getContext('2d').drawImage(canvas, 0, 0, printSide, printSide);
      printedDrawn = true;
      root.dataset.printed = `${printSide}x${printSide}`;
    } finally {
      canvas.width = screen.width;
      canvas.height = screen.height;
      window.Module._juliaDrawNow();
      drawingForPrint = false;
    }
  };
  const drawPrintedLater = () => {
    clearTimeout(printTimer);
    printTimer = printedDrawn ? null : setTimeout(() => {
      printTimer = null;
      if (document.visibilityState === 'visible') {
        drawPrinted();
      }
    }, printQuiet);
  };
  window.addEventListener('beforeprint', () => {
    printing = true;
    drawPrinted();
  });
  window.addEventListener('afterprint', () => {
    printing = false;
    resize(measured(null), false);
  });

  const program = document.createElement('script');
  const programLoaded = new Promise((resolve) => {
    program.onload = resolve;
    program.onerror = () => {
      fail(_('The page could not load its program, julia-viewer.js, from its own folder.'));
      resolve();
    };
  });
  program.src = 'julia-viewer.js';
  document.body.appendChild(program);

  // Offline: the service worker keeps this release's files. A new release's
  // worker, once it holds all of its files, takes over after this page has
  // loaded its own, and the page reloads as the new release: no page is
  // ever made of two. From file:// there is no worker; where the browser
  // refuses one, the page only lacks that.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    const workers = navigator.serviceWorker;
    // A worker that takes over from another serves another release.
    let controlled = Boolean(workers.controller);
    const handOver = (worker) => {
      const offer = () => {
        if (worker.state === 'installed') {
          programLoaded.then(() => worker.postMessage('take over'));
        }
      };
      worker.addEventListener('statechange', offer);
      offer();
    };
    workers.addEventListener('controllerchange', () => {
      if (controlled) {
        location.reload();
      }
      controlled = true;
    });
    workers.register('service-worker.js').then((registration) => {
      registration.addEventListener('updatefound', () => handOver(registration.installing));
      const pending = registration.installing || registration.waiting;
      if (pending) {
        handOver(pending);
      }
    }, () => {});
  }
})();
