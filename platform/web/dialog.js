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

  function setDisabled(disabled) {
    if (!dialog) return;
    for (const control of dialog.querySelectorAll('button, input')) {
      if (disabled) {
        control.dataset.wasDisabled = control.disabled ? '1' : '';
        control.disabled = true;
      } else {
        control.disabled = control.dataset.wasDisabled === '1';
      }
    }
  }

  // The accepting click (or Return, or tap) is the gesture the browser asks for before
  // it lets a page take the screen or make sound: both are asked for here, and the
  // module later takes the answers (ChangeDisplayMode, the audio output). While the
  // pictures or the music are still on their way the dialog waits for them with its
  // controls held, and the command reaches the module once they are there; when one
  // cannot come, the page says why and the show is not started, as on the desktop
  // without its music.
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
    for (let waiting; !failed() && (waiting = kv.stillLoading());) {
      kv.status('start', 'Starting as soon as ' + waiting + ' loaded\u2026');
      await Promise.race(kv.behind.filter(part => part.state === 'loading').map(part => part.arrived));
    }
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
    if (starting) return;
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
      radioGroup = 0;
      starting = false;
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
