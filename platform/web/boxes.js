// boxes.js -- the page's windows: the frame every dialog and box is drawn in, the modal
// message boxes the show asks for (its texts, icons and buttons as on the desktop), and
// the page's own sentences in place of the show (kv.say).
'use strict';
var kv = window.kv || (window.kv = {});

// Moments of the start-up in performance.now() time, for the benchmark.
kv.timings = {};

kv.IDOK = 1;
kv.IDCANCEL = 2;
kv.IDYES = 6;
kv.IDNO = 7;

kv.stage = document.getElementById('kv-stage');

// A promise's value, or `otherwise` once `milliseconds` have passed: what the page
// waits for at start-up and shutdown must never keep it waiting for ever.
kv.within = (promise, milliseconds, otherwise) => new Promise(resolve => {
  const timer = setTimeout(() => resolve(otherwise), Math.max(0, milliseconds));
  Promise.resolve(promise).then(value => { clearTimeout(timer); resolve(value); },
                                () => { clearTimeout(timer); resolve(otherwise); });
});

kv.base64 = bytes => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
};

kv.makeWindow = (caption, className) => {
  const frame = document.createElement('div');
  frame.className = 'kv-window ' + className;
  frame.setAttribute('role', 'dialog');
  frame.setAttribute('aria-modal', 'true');
  const title = document.createElement('div');
  title.className = 'kv-title';
  title.textContent = caption;
  const body = document.createElement('div');
  body.className = 'kv-body';
  frame.append(title, body);
  frame.setAttribute('aria-label', caption);
  return { frame, body };
};

// A sentence in place of the show (it could not start, or it ended), with a button that
// reloads the page when there is something to try again.
kv.say = (text, again) => {
  const welcome = document.getElementById('kv-welcome');
  if (welcome) welcome.hidden = true;
  document.getElementById('kv-notice-text').textContent = text;
  const button = document.getElementById('kv-again');
  button.hidden = !again;
  if (again) {
    button.textContent = again;
    button.onclick = () => location.reload();
  }
  document.getElementById('kv-notice').style.display = 'block';
  if (again) button.focus();
};

const kvIcons = {
  0x10: '<svg class="kv-icon" viewBox="0 0 32 32"><circle cx="16" cy="16" r="15" fill="#d00" stroke="#800"/>' +
        '<path d="M10 10l12 12M22 10L10 22" stroke="#fff" stroke-width="3.5" stroke-linecap="round"/></svg>',
  0x30: '<svg class="kv-icon" viewBox="0 0 32 32"><path d="M16 2L31 29H1z" fill="#fc0" stroke="#000" stroke-linejoin="round"/>' +
        '<path d="M16 11v9" stroke="#000" stroke-width="3.5" stroke-linecap="round"/><circle cx="16" cy="25" r="2" fill="#000"/></svg>',
  0x40: '<svg class="kv-icon" viewBox="0 0 32 32"><circle cx="16" cy="16" r="15" fill="#fff" stroke="#036"/>' +
        '<path d="M16 14v10" stroke="#03c" stroke-width="4" stroke-linecap="round"/><circle cx="16" cy="8.5" r="2.4" fill="#03c"/></svg>',
};

// The show's boxes speak of a desktop: a video card, a sound device, a program to start
// again. The page's copy of each says the same for a page, as its own sentences do.
const kvPageWords = [
  [/^Damn the requested fullscreen mode is not supported by\nyour video card\. Use windowed mode perhaps \?$/,
   () => 'Damn the requested fullscreen mode is not allowed by\nthis browser. Use windowed mode perhaps ?'],
  [/^No sound device could be opened \((.*)\), so the music cannot play: [^]*$/,
   (all, why) => 'The sound could not start (' + why + '), so the music cannot play. Check that ' +
     'a sound output is connected and switched on, then reload the page to start again.'],
  [/^Can't (create|activate) the GL rendering context\.$/,
   () => 'The browser would not give the show its graphics (a WebGL 2 context). Reload the ' +
     'page to try again.'],
];
kv.pageWords = text => {
  for (const [pattern, words] of kvPageWords) {
    const match = pattern.exec(text);
    if (match) return words(...match);
  }
  return text;
};

// Resolves with the id of the button the viewer chose: Yes/No (MB_YESNO) or OK.
kv.messageBox = (text, caption, flags) => new Promise(resolve => {
  text = kv.pageWords(text);
  const yesNo = (flags & 0x0F) === 0x04;
  const veil = document.createElement('div');
  veil.className = 'kv-veil';
  const { frame, body } = kv.makeWindow(caption, 'kv-box');
  frame.style.position = 'relative';
  const message = document.createElement('div');
  message.className = 'kv-message';
  const icon = kvIcons[flags & 0xF0];
  if (icon) message.insertAdjacentHTML('beforeend', icon);
  const words = document.createElement('div');
  words.className = 'kv-text';
  words.textContent = text;
  message.append(words);
  const buttons = document.createElement('div');
  buttons.className = 'kv-buttons';
  const previousFocus = document.activeElement;
  const answer = id => {
    veil.remove();
    document.removeEventListener('keydown', onKey, true);
    if (previousFocus && previousFocus.focus) previousFocus.focus();
    resolve(id);
  };
  const choices = yesNo ? [['Yes', kv.IDYES], ['No', kv.IDNO]] : [['OK', kv.IDOK]];
  for (const [label, id] of choices) {
    const button = document.createElement('button');
    button.textContent = label;
    button.dataset.id = id;
    button.onclick = () => answer(id);
    buttons.append(button);
  }
  // Return answers the focused button, or else the default one (Yes, OK); Escape answers
  // No (or OK). The page presses the button itself, as a browser whose window lacks the
  // focus would not.
  const onKey = event => {
    if (event.key === 'Escape') {
      event.preventDefault(); event.stopPropagation(); answer(yesNo ? kv.IDNO : kv.IDOK);
    } else if (event.key === 'Enter') {
      event.preventDefault(); event.stopPropagation();
      if (event.target instanceof HTMLButtonElement && veil.contains(event.target)) event.target.click();
      else answer(yesNo ? kv.IDYES : kv.IDOK);
    }
  };
  document.addEventListener('keydown', onKey, true);
  body.append(message, buttons);
  veil.append(frame);
  kv.stage.append(veil);
  buttons.firstChild.focus();
});
