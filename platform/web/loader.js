// loader.js -- brings the show onto the page: fetches the module's script and its
// WebAssembly, then the show's pictures and its music side by side, counting the bytes
// on the page; or takes them from the page itself when it is the single file that plays
// from disk. The dialog comes with the module, which carries the one picture it shows;
// the pictures and the music load on behind it, are checked and unpacked into the
// module's file system, and Start waits for them (dialog.js). Whatever stops the show
// from starting is said in a sentence on the page.
'use strict';

// ---- Unpacking and checking (also run by the tests outside a browser) -------------

// The pictures the bundle must hold: every bitmap of the show but the launch dialog's,
// which the module carries itself (the web tests hold this to the build's pictures).
const kvBundledPictureIds = [101, 106, 121, 122, 131, 138, 180, 182, 183, 197, 198, 201, 202,
                             203, 206, 209, 210, 211, 212, 213];
// The show's pictures are 1.6 MB at most and 20 MB together; headers that claim more
// than these are damaged, and nothing that large is made for them.
const kvMaxPictureBytes = 16 << 20;
const kvMaxBundleBytes = 64 << 20;

// The zlib stream inflated into a buffer of exactly `length` bytes, piece by piece as
// it comes: a stream that would give more is stopped there, so a few bytes on the wire
// can never become gigabytes in memory. Null when the stream is damaged or not that long.
async function kvInflateExactly(deflated, length) {
  const reader = new Blob([deflated]).stream()
    .pipeThrough(new DecompressionStream('deflate')).getReader();
  const out = new Uint8Array(length);
  let at = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (value.length > length - at) {
        reader.cancel().catch(() => {});
        return null;
      }
      out.set(value, at);
      at += value.length;
    }
  } catch (error) {
    return null;
  }
  return at === length ? out : null;
}

// The packed picture back to the very BMP file it was packed from.
async function kvUnpackBitmap(packed) {
  const damaged = what => new Error('a packed picture is damaged (' + what + ')');
  if (packed.length < 24 || String.fromCharCode(...packed.subarray(0, 4)) !== 'KVPB') {
    throw damaged('no packed picture');
  }
  const view = new DataView(packed.buffer, packed.byteOffset, packed.byteLength);
  const [size, pixelsAt, stride, rows, pixel] = [4, 8, 12, 16, 20].map(at => view.getUint32(at, true));
  if (pixel < 1 || pixel > 4 || pixelsAt + stride * rows !== size || size > kvMaxPictureBytes) {
    throw damaged('its header');
  }
  const raw = await kvInflateExactly(packed.subarray(24), pixelsAt + rows * (stride + 1));
  if (!raw) throw damaged('its data or its length');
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

// The bundle of packed pictures (tools/bitmap_pack --bundle) back to its BMP files,
// by id; an error says what is wrong with it. A picture given twice (one would silently
// stand for the other) or one of `expected` missing is an error naming the id.
async function kvUnpackPictures(bundle, expected = kvBundledPictureIds) {
  if (bundle.length < 8 || String.fromCharCode(...bundle.subarray(0, 4)) !== 'KVPS') {
    throw new Error('it is not a bundle of pictures');
  }
  const view = new DataView(bundle.buffer, bundle.byteOffset, bundle.byteLength);
  const count = view.getUint32(4, true);
  let at = 8 + 8 * count;
  if (count === 0 || at > bundle.length) throw new Error('its table is damaged');
  const ids = new Set();
  for (let i = 0; i < count; ++i) {
    const id = view.getUint32(8 + 8 * i, true);
    if (ids.has(id)) throw new Error('picture ' + id + ' is in it twice');
    ids.add(id);
  }
  for (const id of expected) {
    if (!ids.has(id)) throw new Error('picture ' + id + ' is missing from it');
  }
  // What the pictures' headers claim together, before any is inflated.
  let claimed = 0;
  for (let i = 0, from = at; i < count && from + 8 <= bundle.length; ++i) {
    claimed += view.getUint32(from + 4, true);
    from += view.getUint32(12 + 8 * i, true);
  }
  if (claimed > kvMaxBundleBytes) throw new Error('its pictures claim more bytes than the show has');
  const pictures = new Map();
  for (let i = 0; i < count; ++i) {
    const id = view.getUint32(8 + 8 * i, true), size = view.getUint32(12 + 8 * i, true);
    if (at + size > bundle.length) throw new Error('it is cut short');
    try {
      pictures.set(id, await kvUnpackBitmap(bundle.subarray(at, at + size)));
    } catch (error) {
      throw new Error('picture ' + id + ' in it: ' + error.message);
    }
    at += size;
  }
  if (at !== bundle.length) throw new Error('it is longer than its table says');
  return pictures;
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
  module.exports = { kvUnpackBitmap, kvUnpackPictures, kvOggProblem, kvBundledPictureIds };
}

// ---- The page ------------------------------------------------------------------

if (typeof document === 'object') (() => {
  const kv = window.kv;
  const MUSIC = 'datas/kv2005-4.ogg';
  const PICTURES = 'kv2005-pictures.bin';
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

  // ---- What loads behind the dialog: the show's pictures and its music. Each is
  // 'loading', then 'ready' (in the module's file system) or 'failed' with the
  // sentence that says why; `arrived` resolves then.
  function behind(key, name, plural) {
    let arrived;
    const part = { name, what: 'the ' + key, plural, state: 'loading', message: '',
                   arrived: new Promise(resolve => { arrived = resolve; }) };
    // The pictures are ready once the first two scenes' are in: the rest can still fail,
    // which Start, if it has not gone yet, must then hear of.
    part.done = message => {
      if (part.state !== 'loading' && !(message && part.state === 'ready')) return;
      Object.assign(part, { state: message ? 'failed' : 'ready', message });
      kv.timings[key] = performance.now();
      showProgress();
      arrived();
    };
    return part;
  }
  kv.pictures = behind('pictures', PICTURES, true);
  kv.music = behind('music', MUSIC, false);
  kv.behind = [kv.pictures, kv.music];
  // What is still loading, in words: "the music has", "the pictures and the music have".
  kv.stillLoading = () => {
    const loading = kv.behind.filter(part => part.state === 'loading');
    if (!loading.length) return '';
    return loading.map(part => part.what).join(' and ') +
      (loading.length > 1 || loading[0].plural ? ' have' : ' has');
  };

  // The module's bytes on the welcome screen; what loads behind the dialog in one line
  // under it, or the first problem, in a colour that warns.
  function showProgress() {
    let got = 0, total = 0;
    for (const name of ['kv2005.js', 'kv2005.wasm']) {
      got += received[name] || 0;
      total += sizes[name] || 0;
    }
    if (total > 0) {
      progressBar.value = Math.min(1, got / total);
      progressText.textContent = 'Loading the show: ' + (got / 1048576).toFixed(1) + ' of ' +
        (total / 1048576).toFixed(1) + ' MiB';
    } else {
      progressText.textContent = 'Loading the show: ' + (got / 1048576).toFixed(1) + ' MiB';
    }
    const failed = kv.behind.find(part => part.state === 'failed');
    if (failed) { kv.status('behind', failed.message, true); return; }
    const loading = kv.behind.filter(part => part.state === 'loading');
    let share = '\u2026';
    got = total = 0;
    for (const part of loading) {
      got += received[part.name] || 0;
      total += sizes[part.name] || 0;
    }
    if (total > 0) share = ': ' + Math.floor(100 * Math.min(1, got / total)) + ' %';
    kv.status('behind', loading.length ?
      'Loading ' + loading.map(part => part.what).join(' and ') + share : '');
  }

  class HttpError extends Error {}
  // Stops the fetches when the page cannot show the intro after all.
  const aborter = typeof AbortController === 'function' ? new AbortController() : null;
  const aborted = () => !!aborter && aborter.signal.aborted;

  // Leaving before the show starts (BUSH! while Start waits) drops the downloads.
  kv.stopLoading = () => { if (aborter) aborter.abort(); };

  // A line may be slow, but one that brings nothing for this long has stalled: the
  // download is dropped and said to have failed, rather than waited for for ever.
  const STALL_MS = 30000;

  // `pace`, when given, is given each piece as it comes, and its promise awaited before
  // the next is read; the bytes are then left to it (null is returned), from byte
  // `from` on (asked for as a range; a host that sends the whole file has the bytes
  // before it skipped). When pace answers true, the download stops there.
  async function fetchBytes(name, pace, from = 0) {
    const own = typeof AbortController === 'function' ? new AbortController() : null;
    if (own && aborter) aborter.signal.addEventListener('abort', () => own.abort());
    let stalled = false, watchdog = 0;
    const watch = () => {
      clearTimeout(watchdog);
      watchdog = setTimeout(() => { stalled = true; if (own) own.abort(); }, STALL_MS);
    };
    const why = error => new HttpError(stalled ? 'the connection stalled: nothing came for ' +
                                       STALL_MS / 1000 + ' seconds' : error);
    watch();
    try {
      let response;
      try {
        const options = own ? { signal: own.signal } : {};
        if (from > 0) options.headers = { Range: 'bytes=' + from + '-' };
        response = await fetch(name, options);
      } catch (error) {
        throw why('the connection failed');
      }
      if (!response.ok) {
        throw new HttpError('HTTP ' + response.status + (response.statusText ? ' ' + response.statusText : ''));
      }
      let skip = from > 0 && response.status !== 206 ? from : 0;
      received[name] = from;
      if (!response.body || !response.body.getReader) {
        let whole;
        try {
          whole = new Uint8Array(await response.arrayBuffer());
        } catch (error) {
          throw why('the connection broke off');
        }
        whole = whole.subarray(skip);
        received[name] += whole.length;
        showProgress();
        if (!pace) return whole;
        await pace(whole);
        return null;
      }
      const reader = response.body.getReader();
      const parts = [];
      for (;;) {
        let chunk;
        try {
          chunk = await reader.read();
        } catch (error) {
          throw why('the connection broke off');
        }
        if (chunk.done) break;
        watch();
        let piece = chunk.value;
        if (skip > 0) {
          const dropped = Math.min(skip, piece.length);
          skip -= dropped;
          piece = piece.subarray(dropped);
          if (!piece.length) continue;
        }
        received[name] += piece.length;
        showProgress();
        if (!pace) {
          parts.push(piece);
          continue;
        }
        clearTimeout(watchdog);
        if (await pace(piece)) {
          reader.cancel().catch(() => {});
          if (own) own.abort();
          return null;
        }
        watch();
      }
      if (pace) return null;
      const whole = new Uint8Array(received[name]);
      let at = 0;
      for (const part of parts) { whole.set(part, at); at += part.length; }
      return whole;
    } finally {
      clearTimeout(watchdog);
    }
  }

  // The single file carries its parts as base64 text in script elements of no language.
  const isSingleFile = !!document.querySelector('script[data-kv-file="kv2005.wasm"]');
  function inlined(name) {
    const element = document.querySelector(`script[data-kv-file="${name}"]`);
    if (!element) return null;
    const text = atob(element.textContent.replace(/\s+/g, ''));
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    element.remove();
    return bytes;
  }

  // From the page itself, or from the site; the sentence for a site that fails says
  // what could not be loaded and why.
  async function bytesOf(name, failure, pace, from) {
    const inline = inlined(name);
    if (inline) {
      if (pace) await pace(inline);
      return inline;
    }
    try {
      return await fetchBytes(name, pace, from);
    } catch (error) {
      throw new Error(aborted() ? '' : failure(error.message));
    }
  }

  // The module's file system exists from its preRun on; what arrives before waits.
  let fileSystemReady;
  const fileSystem = new Promise(resolve => { fileSystemReady = resolve; });

  async function loadMusic() {
    const music = kv.music;
    let bytes;
    try {
      bytes = await bytesOf(MUSIC, why => 'The music (' + MUSIC + ') could not be loaded from the ' +
        'site (' + why + '). The show cannot play without it: reload the page to try again.');
    } catch (error) {
      if (error.message) music.done(error.message);
      return;
    }
    const problem = kvOggProblem(bytes);
    if (problem) {
      music.done('The music file (' + MUSIC + ') is damaged: ' + problem + '. ' +
                 'The show cannot play without it.');
      return;
    }
    await fileSystem;
    FS.mkdirTree('/datas');
    FS.writeFile('/' + MUSIC, bytes, { canOwn: true });
    music.done('');
  }

  // The pictures come in the order the show draws them (the build packs them so): each
  // is unpacked into the file system as soon as its bytes are in, and handed to the
  // running show (kvPage.nextArrivedPicture). Start waits only for the first two
  // scenes' (the picture scenes begin 41 s into the music); a later one that is not in
  // by its time holds the show (kvPage.picturesAwaited).
  const pictureTable = [];         // { id, at, size, arrived } in the bundle's order
  kv.arrivedPictures = [];         // arrived since the show last took them
  const runtimeReady = () => !!kv.runtimeUp;
  const neededAt = id => Module._KvPictureNeededAt(id);
  // The ids the show draws before `seconds` of music that are not in yet; null while
  // that cannot be known (the bundle's table not in, or the module not running).
  kv.picturesAwaited = seconds => {
    if (!pictureTable.length || !runtimeReady()) return null;
    return pictureTable.filter(entry => !entry.arrived && neededAt(entry.id) <= seconds)
      .map(entry => entry.id);
  };
  // Start may go once the first two scenes' pictures are in.
  kv.checkPictures = () => {
    if (kv.pictures.state !== 'loading') return;
    const awaited = runtimeReady() && kv.picturesAwaited(Module._KvPictureScenesAt() - 1e-3);
    if (awaited && !awaited.length) kv.pictures.done('');
  };

  // The bundle's table once its bytes are in: null while they are not; an error when it
  // is not a bundle or its table cannot be. Kept apart from kvUnpackPictures, which
  // unpacks a whole bundle at once.
  function bundleTable(head, length) {
    if (length < 8) return null;
    if (String.fromCharCode(...head.subarray(0, 4)) !== 'KVPS') {
      throw new Error('it is not a bundle of pictures');
    }
    const view = new DataView(head.buffer, head.byteOffset, length);
    const count = view.getUint32(4, true);
    let at = 8 + 8 * count;
    if (count === 0 || count > 65535) throw new Error('its table is damaged');
    if (length < at) return null;
    const table = [];
    for (let i = 0; i < count; ++i) {
      const id = view.getUint32(8 + 8 * i, true), size = view.getUint32(12 + 8 * i, true);
      if (table.some(entry => entry.id === id)) throw new Error('picture ' + id + ' is in it twice');
      table.push({ id, at, size, arrived: false });
      at += size;
    }
    // A picture the table lacks would never be waited for and be drawn untextured.
    for (const id of kvBundledPictureIds) {
      if (!table.some(entry => entry.id === id)) throw new Error('picture ' + id + ' is missing from it');
    }
    return table;
  }

  async function loadPictures() {
    const pictures = kv.pictures;
    let buffer = new Uint8Array(sizes[PICTURES] || 1 << 20), length = 0, next = 0;
    let unpacking = Promise.resolve(), problem = null, paused = false, claimed = 0;
    const unpackFrom = (entry, bytes) => {
      unpacking = unpacking.then(async () => {
        if (problem) return;
        // What the pictures' headers claim together, as kvUnpackPictures holds it.
        if (bytes.length >= 8) claimed += new DataView(bytes.buffer, bytes.byteOffset, 8).getUint32(4, true);
        if (claimed > kvMaxBundleBytes) {
          problem = new Error('its pictures claim more bytes than the show has');
          return;
        }
        let file;
        try {
          file = await kvUnpackBitmap(bytes);
        } catch (error) {
          problem = problem || new Error('picture ' + entry.id + ' in it: ' + error.message);
          return;
        }
        await fileSystem;
        FS.mkdirTree('/bitmaps');
        FS.writeFile('/bitmaps/' + entry.id + '.bmp', file, { canOwn: true });
        entry.arrived = true;
        kv.arrivedPictures.push(entry.id);
        kv.checkPictures();
      });
    };
    // Each piece as it comes: the pictures whose bytes are now all in are unpacked.
    // Once the first two scenes' are, the music goes first: the rest waits for it.
    const pace = async piece => {
      if (problem) throw problem;
      if (length + piece.length > buffer.length) {
        const grown = new Uint8Array(Math.max(2 * buffer.length, length + piece.length));
        grown.set(buffer.subarray(0, length));
        buffer = grown;
      }
      buffer.set(piece, length);
      length += piece.length;
      if (!pictureTable.length) {
        let table;
        try {
          table = bundleTable(buffer, length);
        } catch (error) {
          problem = error;
          throw error;
        }
        if (!table) return;
        pictureTable.push(...table);
        if (kv.timings.unpackStart === undefined) kv.timings.unpackStart = performance.now();
      }
      for (; next < pictureTable.length; ++next) {
        const entry = pictureTable[next];
        if (entry.at + entry.size > length) break;
        unpackFrom(entry, buffer.slice(entry.at, entry.at + entry.size));
      }
      // Once the first two scenes' pictures are in, the music goes first: the line is
      // left to it, and the rest of the pictures asked for again once it is in.
      if (kv.music.state === 'loading' && next < pictureTable.length && runtimeReady()) {
        const scenesAt = Module._KvPictureScenesAt();
        paused = pictureTable.every(entry => entry.at + entry.size <= length ||
                                             neededAt(entry.id) >= scenesAt);
        return paused;
      }
      return false;
    };
    // A failure after the show has started is said where the show waits for a picture.
    const fail = message => { kv.picturesFailed = message; pictures.done(message); };
    const damaged = error => fail('The show\u2019s pictures (' + PICTURES + ') are damaged: ' +
                                  error.message + '. The show cannot play without them.');
    try {
      for (;;) {
        await bytesOf(PICTURES, why => 'The show\u2019s pictures (' + PICTURES + ') could ' +
          'not be loaded from the site (' + why + '). The show cannot play without them: ' +
          'reload the page to try again.', pace, length);
        if (!paused) break;
        paused = false;
        await kv.music.arrived;
        if (aborted()) return;
      }
    } catch (error) {
      if (problem) damaged(problem);
      else if (error.message) fail(error.message);
      return;
    }
    await unpacking;
    const last = pictureTable[pictureTable.length - 1];
    if (!problem && (!last || last.at + last.size !== length)) {
      problem = new Error(!last || last.at + last.size > length ? 'it is cut short'
                                                               : 'it is longer than its table says');
    }
    if (problem) { damaged(problem); return; }
    kv.timings.unpacked = performance.now();
    kv.timings.picturesAll = performance.now();
    kv.checkPictures();
    if (pictures.state === 'loading') {
      // Every picture is in, but the module cannot say yet which the show needs first.
      pictures.done('');
    }
  }

  // ---- The module.
  function damagedModule(detail) {
    kv.say('The show\u2019s module is damaged and cannot run (' + detail + '). Reload the page; ' +
           'if this stays, the copy on the site is damaged.', 'Try again');
  }

  // The launch dialog's picture, which the module carries itself.
  async function unpackEmbedded() {
    FS.mkdirTree('/bitmaps');
    for (let index = 0; ; ++index) {
      const id = Module._KvPackedBitmapId(index);
      if (!id) break;
      const at = Module._KvPackedBitmapBytes(index);
      const packed = HEAPU8.slice(at, at + Module._KvPackedBitmapSize(index));
      FS.writeFile('/bitmaps/' + id + '.bmp', await kvUnpackBitmap(packed), { canOwn: true });
    }
  }

  // A remark under the dialog when WebGL 2 is drawn without the graphics card.
  function describeRenderer(gl) {
    try {
      // Firefox names the renderer itself; Chromium only through the extension.
      let name = String(gl.getParameter(gl.RENDERER));
      const info = !/llvmpipe|softpipe|SwiftShader/i.test(name) &&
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
      onRuntimeInitialized: () => { kv.runtimeUp = true; kv.checkPictures(); },
      preRun: [() => {
        fileSystemReady();
        Module.addRunDependency('bitmaps');
        unpackEmbedded().then(() => Module.removeRunDependency('bitmaps'),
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

  // A served page asks for the module at once, before it is even painted, and for the
  // pictures and the music, side by side, the moment the module's bytes are in: the
  // dialog needs only the module, and asked for beside it the two large files take most
  // of its share of the line (measured: the dialog 2.5 times later at 5 Mbit/s).
  let moduleBytes = null;
  if (!isSingleFile && location.protocol !== 'file:') {
    moduleBytes = Promise.all([fetchBytes('kv2005.js'), fetchBytes('kv2005.wasm')]);
    moduleBytes.then(() => {
      if (aborted()) return;
      loadMusic();
      loadPictures();
    }, () => {});  // said once the page has been painted (load)
  }

  async function load() {
    // One context answers both questions: making one costs a moment in software.
    let gl = null;
    try { gl = document.createElement('canvas').getContext('webgl2'); } catch (error) { gl = null; }
    if (!gl) {
      if (aborter) aborter.abort();
      kv.say('This browser cannot show the intro: WebGL 2, which the show draws with, is ' +
             'switched off or missing. Switch on hardware acceleration (graphics ' +
             'acceleration) in the browser\u2019s settings, restart it and reload the page.', '');
      return;
    }
    describeRenderer(gl);
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    if (isSingleFile) {
      progressBar.value = 1;
      moduleBytes = Promise.resolve([inlined('kv2005.js'), inlined('kv2005.wasm')]);
      loadPictures();
      loadMusic();
    } else if (!moduleBytes) {
      kv.say('This page cannot play when it is opened from the disk: the browser does not ' +
             'let it read the files beside it. Open kv2005.html (the single-file copy of the ' +
             'show in this folder) instead, or serve this folder with a web server, for ' +
             'example "python3 -m http.server" in it, then open http://localhost:8000/.', '');
      return;
    }
    let script, wasm;
    try {
      [script, wasm] = await moduleBytes;
    } catch (error) {
      if (aborter) aborter.abort();
      kv.say('The show could not be loaded from the site (' + error.message + ').', 'Try again');
      return;
    }
    kv.timings.module = performance.now();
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

  // The page is on the screen first: the WebGL checks that start the module keep the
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
