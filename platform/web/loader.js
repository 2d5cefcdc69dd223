// loader.js -- brings the show onto the page: fetches the module's script and its
// WebAssembly together, counting the bytes on the page, and the music once the module
// is in, behind the dialog; or takes all three from the page itself when it is the
// single file that plays from disk. It unpacks the pictures the module carries packed
// (tools/bitmap_pack) before the program starts, checks the music page by page, and
// says in a sentence on the page whatever stops the show from starting.
'use strict';

// ---- Unpacking and checking (also run by the tests outside a browser) -------------

// The packed picture back to the very BMP file it was packed from.
async function kvUnpackBitmap(packed) {
  const damaged = what => new Error('a packed picture is damaged (' + what + ')');
  if (packed.length < 24 || String.fromCharCode(...packed.subarray(0, 4)) !== 'KVPB') {
    throw damaged('no packed picture');
  }
  const view = new DataView(packed.buffer, packed.byteOffset, packed.byteLength);
  const [size, pixelsAt, stride, rows, pixel] = [4, 8, 12, 16, 20].map(at => view.getUint32(at, true));
  if (pixel < 1 || pixel > 4 || pixelsAt + stride * rows !== size) throw damaged('its header');
  const stream = new Blob([packed.subarray(24)]).stream()
    .pipeThrough(new DecompressionStream('deflate'));
  let raw;
  try {
    raw = new Uint8Array(await new Response(stream).arrayBuffer());
  } catch (error) {
    throw damaged('its data');
  }
  if (raw.length !== pixelsAt + rows * (stride + 1)) throw damaged('its length');
  const out = new Uint8Array(size);
  out.set(raw.subarray(0, pixelsAt));
  // One loop per prediction, the first pixel of a row apart (it has nothing to its left):
  // the pictures are 17 MB, and a test per byte doubles the time.
  const zeros = new Uint8Array(stride);
  let from = pixelsAt;
  for (let y = 0; y < rows; ++y) {
    const kind = raw[from++];
    const at = pixelsAt + y * stride;
    const row = out.subarray(at, at + stride);
    const above = y > 0 ? out.subarray(at - stride, at) : zeros;
    const d = raw.subarray(from, from + stride);
    from += stride;
    const first = Math.min(pixel, stride);
    switch (kind) {
      case 0:
        row.set(d);
        break;
      case 1:
        row.set(d.subarray(0, first));
        for (let i = first; i < stride; ++i) row[i] = d[i] + row[i - pixel];
        break;
      case 2:
        for (let i = 0; i < stride; ++i) row[i] = d[i] + above[i];
        break;
      case 3:
        for (let i = 0; i < first; ++i) row[i] = d[i] + (above[i] >> 1);
        for (let i = first; i < stride; ++i) row[i] = d[i] + ((row[i - pixel] + above[i]) >> 1);
        break;
      case 4:
        for (let i = 0; i < first; ++i) row[i] = d[i] + above[i];
        for (let i = first; i < stride; ++i) {
          const left = row[i - pixel], up = above[i], upLeft = above[i - pixel];
          const toLeft = Math.abs(up - upLeft), toAbove = Math.abs(left - upLeft);
          const toAboveLeft = Math.abs(left + up - 2 * upLeft);
          row[i] = d[i] + (toLeft <= toAbove && toLeft <= toAboveLeft ? left :
                           toAbove <= toAboveLeft ? up : upLeft);
        }
        break;
      default:
        throw damaged('row ' + y);
    }
  }
  return out;
}

const kvOggCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let i = 0; i < 256; ++i) {
    let r = i << 24;
    for (let bit = 0; bit < 8; ++bit) r = r & 0x80000000 ? (r << 1) ^ 0x04c11db7 : r << 1;
    table[i] = r >>> 0;
  }
  return table;
})();

// Why an Ogg file cannot be played in full, or '' when every page is whole: each page's
// checksum, and the last page marking the end of the stream (a cut file has none).
function kvOggProblem(bytes) {
  if (bytes.length < 27 || String.fromCharCode(...bytes.subarray(0, 4)) !== 'OggS') {
    return 'it is not an Ogg file';
  }
  let at = 0, flags = 0;
  while (at < bytes.length) {
    if (at + 27 > bytes.length) return 'it is cut short';
    if (bytes[at] !== 0x4f || bytes[at + 1] !== 0x67 || bytes[at + 2] !== 0x67 || bytes[at + 3] !== 0x53) {
      return 'it is damaged at byte ' + at;
    }
    const segments = bytes[at + 26];
    let size = 27 + segments;
    if (at + size > bytes.length) return 'it is cut short';
    for (let i = 0; i < segments; ++i) size += bytes[at + 27 + i];
    if (at + size > bytes.length) return 'it is cut short';
    let crc = 0;
    for (let i = 0; i < size; ++i) {
      const byte = i >= 22 && i < 26 ? 0 : bytes[at + i];
      crc = ((crc << 8) ^ kvOggCrcTable[((crc >>> 24) ^ byte) & 255]) >>> 0;
    }
    const stated = (bytes[at + 22] | bytes[at + 23] << 8 | bytes[at + 24] << 16 | bytes[at + 25] << 24) >>> 0;
    if (crc !== stated) return 'it is damaged at byte ' + at;
    flags = bytes[at + 5];
    at += size;
  }
  return flags & 4 ? '' : 'it is cut short';
}

if (typeof module === 'object' && module.exports) {
  module.exports = { kvUnpackBitmap, kvOggProblem };
}

// ---- The page ------------------------------------------------------------------

if (typeof document === 'object') (() => {
  const kv = window.kv;
  const MUSIC = 'datas/kv2005-4.ogg';
  const progressBar = document.getElementById('kv-progress');
  const progressText = document.getElementById('kv-progress-text');

  // The sizes the build wrote into the page: the progress counts bytes, whatever
  // encoding the host sends them in.
  const sizes = {};
  const stated = document.querySelector('meta[name="kv-files"]');
  for (const entry of (stated ? stated.content : '').split(/\s+/)) {
    const [name, bytes] = entry.split('=');
    if (name && +bytes > 0) sizes[name] = +bytes;
  }
  const received = {};

  function showProgress() {
    let got = 0, total = 0;
    for (const name of ['kv2005.js', 'kv2005.wasm']) {
      got += received[name] || 0;
      total += sizes[name] || 0;
    }
    if (total > 0) {
      const share = Math.min(1, got / total);
      progressBar.value = share;
      progressText.textContent = 'Loading the show: ' + (got / 1048576).toFixed(1) + ' of ' +
        (total / 1048576).toFixed(1) + ' MiB';
    } else {
      progressText.textContent = 'Loading the show: ' + (got / 1048576).toFixed(1) + ' MiB';
    }
    const music = received[MUSIC];
    if (kv.music.state === 'loading' && music !== undefined) {
      const whole = sizes[MUSIC];
      kv.status('music', whole ? 'Loading the music: ' + Math.floor(100 * music / whole) + ' %' :
                                 'Loading the music\u2026');
    }
  }

  class HttpError extends Error {}

  async function fetchBytes(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (error) {
      throw new HttpError('the connection failed');
    }
    if (!response.ok) {
      throw new HttpError('HTTP ' + response.status + (response.statusText ? ' ' + response.statusText : ''));
    }
    received[name] = 0;
    if (!response.body || !response.body.getReader) {
      const whole = new Uint8Array(await response.arrayBuffer());
      received[name] = whole.length;
      showProgress();
      return whole;
    }
    const reader = response.body.getReader();
    const parts = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      received[name] += value.length;
      showProgress();
    }
    const whole = new Uint8Array(received[name]);
    let at = 0;
    for (const part of parts) { whole.set(part, at); at += part.length; }
    return whole;
  }

  // The single file carries its parts as base64 text in script elements of no language.
  function inlined(name) {
    const element = document.querySelector(`script[data-kv-file="${name}"]`);
    if (!element) return null;
    const text = atob(element.textContent.replace(/\s+/g, ''));
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    element.remove();
    return bytes;
  }

  // ---- The music: loads behind the dialog, checked before the viewer presses start.
  let musicArrived;
  kv.music = { state: 'loading', message: '', bytes: null,
               arrived: new Promise(resolve => { musicArrived = resolve; }) };

  function musicDone(bytes, message) {
    kv.timings.music = performance.now();
    Object.assign(kv.music, { state: message ? 'failed' : 'ready', message, bytes });
    kv.status('music', message, !!message);
    musicArrived();
    if (!message) placeMusic();
  }

  function checkMusic(bytes) {
    const problem = kvOggProblem(bytes);
    if (problem) {
      musicDone(null, 'The music file (' + MUSIC + ') is damaged: ' + problem + '. ' +
                'The show cannot play without it.');
    } else {
      musicDone(bytes, '');
    }
  }

  function loadMusic() {
    const inline = inlined(MUSIC);
    if (inline) { checkMusic(inline); return; }
    kv.status('music', 'Loading the music\u2026');
    fetchBytes(MUSIC).then(checkMusic, error => musicDone(null,
      'The music (' + MUSIC + ') could not be loaded from the site (' + error.message + '). ' +
      'The show cannot play without it: reload the page to try again.'));
  }

  // The module's file system exists from its preRun on; the music goes where the show
  // opens it, whichever of the two comes first.
  let fileSystemReady = false;
  function placeMusic() {
    if (!fileSystemReady || !kv.music.bytes) return;
    FS.mkdirTree('/datas');
    FS.writeFile('/' + MUSIC, kv.music.bytes);
    kv.music.bytes = null;
  }

  // ---- The module.
  function damagedModule(detail) {
    kv.say('The show\u2019s module is damaged and cannot run (' + detail + '). Reload the page; ' +
           'if this stays, the copy on the site is damaged.', 'Try again');
  }

  async function unpackBitmaps() {
    kv.timings.unpackStart = performance.now();
    FS.mkdirTree('/bitmaps');
    for (let index = 0; ; ++index) {
      const id = Module._KvPackedBitmapId(index);
      if (!id) break;
      const at = Module._KvPackedBitmapBytes(index);
      const packed = HEAPU8.slice(at, at + Module._KvPackedBitmapSize(index));
      FS.writeFile('/bitmaps/' + id + '.bmp', await kvUnpackBitmap(packed));
    }
    kv.timings.unpacked = performance.now();
  }

  function describeRenderer() {
    try {
      const gl = document.createElement('canvas').getContext('webgl2');
      // Firefox names the renderer itself; Chromium only through the extension.
      let name = gl ? String(gl.getParameter(gl.RENDERER)) : '';
      const info = gl && !/llvmpipe|softpipe|SwiftShader/i.test(name) &&
                   gl.getExtension('WEBGL_debug_renderer_info');
      if (info) name = String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL));
      const software = /SwiftShader|llvmpipe|softpipe|Software|Basic Render/i.exec(name);
      if (software) {
        kv.status('renderer', 'This browser draws without the graphics card (' + software[0] +
                  '): the show may stutter.');
      }
    } catch (error) {
      // Only a remark: the show plays either way.
    }
  }

  function startModule(script, wasm) {
    if (!WebAssembly.validate(wasm)) { damagedModule('kv2005.wasm is not valid WebAssembly'); return; }
    window.Module = {
      canvas: document.getElementById('kv-canvas'),
      wasmBinary: wasm,
      print: text => console.log(text),
      printErr: text => console.warn(text),
      // Before the dialog, an abort is the module failing to compile or start; after
      // it, the show stopping on an error of its own.
      onAbort: what => {
        if (kv.timings.dialog === undefined) damagedModule(String(what));
        else kv.say('The show stopped on an error (' + what + ').', 'Start again');
      },
      preRun: [() => {
        fileSystemReady = true;
        placeMusic();
        Module.addRunDependency('bitmaps');
        unpackBitmaps().then(() => Module.removeRunDependency('bitmaps'),
                             error => damagedModule(error.message));
      }],
    };
    // A module cut short or changed may not even parse: its script's own error says so.
    const onError = event => {
      if (event.filename === '' || /kv2005/.test(event.filename || '') || event.error instanceof SyntaxError) {
        damagedModule('kv2005.js is not whole JavaScript');
      }
    };
    window.addEventListener('error', onError);
    const element = document.createElement('script');
    element.textContent = new TextDecoder().decode(script) + '\n//# sourceURL=kv2005.js';
    document.body.append(element);
    window.removeEventListener('error', onError);
  }

  async function load() {
    if (!kv.hasWebGL2()) {
      kv.say('This browser cannot show the intro: WebGL 2, which the show draws with, is ' +
             'switched off or missing. Switch on hardware acceleration (graphics ' +
             'acceleration) in the browser\u2019s settings, restart it and reload the page.', '');
      return;
    }
    describeRenderer();
    const inlineScript = inlined('kv2005.js'), inlineWasm = inlined('kv2005.wasm');
    if (inlineScript && inlineWasm) {
      progressBar.value = 1;
      loadMusic();
      startModule(inlineScript, inlineWasm);
      return;
    }
    if (location.protocol === 'file:') {
      kv.say('This page cannot play when it is opened from the disk: the browser does not ' +
             'let it read the files beside it. Open kv2005.html (the single-file copy of the ' +
             'show in this folder) instead, or serve this folder with a web server, for ' +
             'example "python3 -m http.server" in it, then open http://localhost:8000/.', '');
      return;
    }
    let script, wasm;
    try {
      [script, wasm] = await Promise.all([fetchBytes('kv2005.js'), fetchBytes('kv2005.wasm')]);
    } catch (error) {
      kv.say('The show could not be loaded from the site (' + error.message + ').', 'Try again');
      return;
    }
    // The music shares the line only once the module, which the dialog needs, is in.
    kv.timings.module = performance.now();
    loadMusic();
    startModule(script, wasm);
  }

  // A program that ends early (the launch dialog's Cancel) leaves through the runtime's
  // exit, which unwinds the waiting program as an exception: expected, not an error.
  for (const kind of ['error', 'unhandledrejection']) {
    window.addEventListener(kind, event => {
      const reason = kind === 'error' ? event.error : event.reason;
      if (reason && reason.name === 'ExitStatus') event.preventDefault();
    });
  }

  kv.hasWebGL2 = () => {
    try { return !!document.createElement('canvas').getContext('webgl2'); } catch (e) { return false; }
  };
  window.kvPage.hasWebGL2 = kv.hasWebGL2;
  // The page is on the screen first: the WebGL checks that start the load keep the
  // browser's graphics busy for a moment (seconds on a busy machine drawing WebGL in
  // software), and the page's first paint would wait behind them. A page opened in a
  // background tab is not painted, hence the timer beside it.
  let started = false;
  const start = () => { if (!started) { started = true; load(); } };
  if (typeof PerformanceObserver === 'function' &&
      (PerformanceObserver.supportedEntryTypes || []).includes('paint')) {
    new PerformanceObserver((list, observer) => { observer.disconnect(); start(); })
      .observe({ type: 'paint', buffered: true });
    setTimeout(start, 1000);
  } else {
    requestAnimationFrame(() => setTimeout(start, 0));
    setTimeout(start, 100);
  }
})();
