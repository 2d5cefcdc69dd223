// dialog.js -- the launch dialog, built from the control table the module hands over
// (platform_web.cpp, DialogBox), and the accepting gesture: the moment the browser lets
// the page take the screen and make sound. Start waits, visibly, for the pictures and
// the music that are still loading behind the dialog (loader.js, kv.behind).
'use strict';
var kv = window.kv || (window.kv = {});

(() => {
  const kinds = ['push', 'radio', 'check', 'group', 'label', 'bitmap'];
  const WS_DISABLED = 0x08000000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
  const IDC_FULLSCREEN = 1012;

  // Where each control sits on a screen too narrow for the dialog's own layout at a
  // finger's size: [row, first column, last column + 1] of a grid of four columns (a
  // button's box, its text, another box, its text), by the control's id, or by its
  // text for the frames and texts. A control not named here takes a row of its own.
  const FINGER_PLACES = {
    'banner': [1, 1, 5],
    'Resolution': [2, 1, 3], 'Depth': [2, 3, 5],
    '#1006': [3, 1, 3], '#1010': [3, 3, 4], '16 bpp': [3, 4, 5],
    '#1007': [4, 1, 3], '#1011': [4, 3, 4], '32 bpp': [4, 4, 5],
    'Misc stuff': [5, 1, 5],
    '#1012': [6, 1, 2], 'Fullscreen': [6, 2, 3], '#1014': [6, 3, 4], 'Beer': [6, 4, 5],
    '#1015': [7, 1, 2], 'Kung Fu': [7, 2, 3],
    '#1': [8, 1, 3], '#2': [8, 3, 5],
  };
  let fingerRow = 8;
  // The dialog keeps its own layout where it can be drawn twice its size; narrower (a
  // phone), it is laid out again for fingers across the screen's width.
  let naturalWidth = 0;
  function fitFingers() {
    if (dialog) dialog.classList.toggle('kv-fingers', window.innerWidth < 2 * naturalWidth);
  }
  window.addEventListener('resize', fitFingers);

  let dialog = null;          // the launch dialog's window while it is shown
  let dialogUnits = null;     // pixels per dialog unit, x and y
  let radioGroup = 0;
  let commandWaiter = null;   // resolves the module's wait for the next command
  let starting = false;       // accepted, waiting for the pictures and the music
  const commands = [];

  // The dialog's unit, as Windows measures it for the dialog's font: a quarter of
  // the average width of the Latin letters, an eighth of the line height.
  function measureDialogUnits(font) {
    const context = document.createElement('canvas').getContext('2d');
    context.font = font;
    const metrics = context.measureText('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz');
    const height = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
    const average = (metrics.width / 26 + 1) / 2;
    return { x: average / 4, y: height / 8 };
  }

  function deliver(id) {
    if (commandWaiter) { const resolve = commandWaiter; commandWaiter = null; resolve(id); }
    else commands.push(id);
  }

  // Holds every control but BUSH!, which takes a waiting start back.
  function setDisabled(disabled) {
    if (!dialog) return;
    for (const control of dialog.querySelectorAll('button, input')) {
      if (+control.dataset.id === kv.IDCANCEL) continue;
      if (disabled) {
        control.dataset.wasDisabled = control.disabled ? '1' : '';
        control.disabled = true;
      } else {
        control.disabled = control.dataset.wasDisabled === '1';
      }
    }
  }

  // A waiting start taken back (BUSH!, Escape): the downloads are dropped, the screen
  // and the sound asked for in the gesture given back, and the show is not started.
  let takeBack = null;
  function cancelStart() {
    if (!takeBack) return;
    const back = takeBack;
    takeBack = null;
    kv.stopLoading();
    kv.leaveFullscreen();
    kv.audio.close();
    kv.status('start', '');
    back();
  }

  // The accepting click (or Return, or tap) is the gesture the browser asks for before
  // it lets a page take the screen or make sound: both are asked for here, and the
  // module later takes the answers (ChangeDisplayMode, the audio output). While the
  // pictures or the music are still on their way the dialog waits for them with its
  // controls held but BUSH!, and the command reaches the module once they are there;
  // when one cannot come, the page says why and the show is not started, as on the
  // desktop without its music.
  async function accept() {
    if (starting) return;
    const failed = () => kv.behind.find(part => part.state === 'failed');
    if (failed()) {
      starting = true;
      await kv.messageBox(failed().message, 'Korvale 2005 Viviro by Vesko', 0x10);
      deliver(kv.IDCANCEL);
      return;
    }
    kv.acceptedAt = performance.now();
    kv.audio.prepare();
    const box = dialog && dialog.querySelector('input[data-id="' + IDC_FULLSCREEN + '"]');
    kv.requestFullscreen(!!(box && box.checked));
    if (!kv.stillLoading()) { deliver(kv.IDOK); return; }
    starting = true;
    setDisabled(true);
    // The held control loses the focus: the dialog keeps it, so that Escape still reaches it.
    if (dialog) { dialog.tabIndex = -1; dialog.focus(); }
    const takenBack = new Promise(resolve => { takeBack = resolve; });
    let cancelled = false;
    takenBack.then(() => { cancelled = true; });
    for (let waiting; !cancelled && !failed() && (waiting = kv.stillLoading());) {
      kv.status('start', 'Starting as soon as ' + waiting + ' loaded\u2026 (BUSH! or Escape ' +
                'takes it back)');
      await Promise.race([takenBack, ...kv.behind.filter(part => part.state === 'loading')
        .map(part => part.arrived)]);
    }
    if (cancelled) { deliver(kv.IDCANCEL); return; }
    takeBack = null;
    kv.status('start', '');
    if (failed()) {
      await kv.messageBox(failed().message, 'Korvale 2005 Viviro by Vesko', 0x10);
      kv.leaveFullscreen();
      deliver(kv.IDCANCEL);
      return;
    }
    deliver(kv.IDOK);
  }

  function command(id) {
    if (starting) {
      if (id === kv.IDCANCEL) cancelStart();
      return;
    }
    if (id === kv.IDOK) accept();
    else deliver(id);
  }

  // Return presses the focused push button, or else the default one (NINJA!); the page
  // presses it itself, as a browser whose window lacks the focus would not.
  function onDialogKey(event) {
    if (event.key === 'Escape') { event.preventDefault(); command(kv.IDCANCEL); }
    else if (event.key === 'Enter') {
      event.preventDefault();
      if (event.target instanceof HTMLButtonElement) event.target.click();
      else command(kv.IDOK);
    }
  }

  Object.assign(kv, {
    beginDialog(caption, cx, cy, fontName, fontPoints, fontWeight) {
      const font = `${fontWeight} ${fontPoints}pt ${fontName}, "DejaVu Sans", sans-serif`;
      dialogUnits = measureDialogUnits(font);
      const { frame, body } = kv.makeWindow(caption, 'kv-dialog');
      frame.id = 'kv-dialog';
      body.style.font = font;
      body.style.width = Math.round(cx * dialogUnits.x) + 'px';
      body.style.height = Math.round(cy * dialogUnits.y) + 'px';
      frame.addEventListener('keydown', onDialogKey);
      dialog = frame;
      naturalWidth = Math.round(cx * dialogUnits.x);
      fingerRow = 8;
      fitFingers();
      radioGroup = 0;
      starting = false;
      takeBack = null;
      kv.stage.append(frame);
      kv.dialogShown();
    },

    addControl(index, id, kind, style, text, picture, x, y, cx, cy) {
      const body = dialog.querySelector('.kv-body');
      let element;
      switch (kinds[kind]) {
        case 'push':
          element = document.createElement('button');
          element.type = 'button';
          element.textContent = text;
          element.onclick = () => command(id);
          break;
        case 'radio':
        case 'check': {
          // The button's own text sits beside it inside the control's rectangle, and is
          // cut where the rectangle ends (the depth buttons show none of theirs).
          element = document.createElement('label');
          const input = document.createElement('input');
          input.type = kinds[kind] === 'radio' ? 'radio' : 'checkbox';
          if (style & WS_GROUP) ++radioGroup;
          if (input.type === 'radio') input.name = 'kv-group-' + radioGroup;
          input.dataset.id = id;
          input.onclick = () => command(id);
          if (style & WS_DISABLED) input.disabled = true;
          input.tabIndex = (style & WS_TABSTOP) ? 0 : -1;
          element.append(input, text);
          break;
        }
        case 'group':
          element = document.createElement('fieldset');
          element.insertAdjacentHTML('beforeend', '<legend></legend>');
          element.firstChild.textContent = text;
          break;
        case 'label':
          element = document.createElement('span');
          element.textContent = text;
          if (style & WS_GROUP) ++radioGroup;
          break;
        case 'bitmap':
          element = document.createElement('img');
          element.alt = '';
          // A data URL: a page opened from disk may not show a blob of its own.
          if (picture) element.src = 'data:image/bmp;base64,' + kv.base64(picture);
          break;
      }
      element.classList.add('kv-control', 'kv-' + kinds[kind]);
      element.dataset.id = id;
      element.dataset.index = index;
      if (element instanceof HTMLButtonElement) {
        if (style & WS_DISABLED) element.disabled = true;
        element.tabIndex = (style & WS_TABSTOP) ? 0 : -1;
      }
      const place = FINGER_PLACES[kinds[kind] === 'bitmap' ? 'banner' : id > 0 ? '#' + id : text] ||
                    [++fingerRow, 1, 5];
      element.style.gridRow = String(place[0]);
      element.style.gridColumn = place[1] + ' / ' + place[2];
      if (place[2] - place[1] === 1 && (kinds[kind] === 'radio' || kinds[kind] === 'check')) {
        element.dataset.narrow = '1';
      }
      const u = dialogUnits;
      element.style.left = Math.round(x * u.x) + 'px';
      element.style.top = Math.round(y * u.y) + 'px';
      // A bitmap control with its real size takes the picture's size, not its rectangle's.
      if (kinds[kind] !== 'bitmap') {
        element.style.width = Math.round(cx * u.x) + 'px';
        element.style.height = Math.round(cy * u.y) + 'px';
      }
      body.append(element);
      const first = body.querySelector('[tabindex="0"]:not(:disabled)');
      if (first) first.focus();
    },

    setChecked(id, checked) {
      const element = dialog && dialog.querySelector(`input[data-id="${id}"]`);
      if (element) element.checked = checked;
    },
    isChecked(id) {
      const element = dialog && dialog.querySelector(`input[data-id="${id}"]`);
      return !!element && element.checked;
    },
    nextDialogCommand() {
      if (commands.length) return Promise.resolve(commands.shift());
      return new Promise(resolve => { commandWaiter = resolve; });
    },
    endDialog() {
      if (dialog) dialog.remove();
      dialog = null;
      starting = false;
      kv.status('behind', '');
      kv.status('start', '');
    },
  });
})();
