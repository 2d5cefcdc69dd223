// stage.js -- the page's stage: the canvas the show draws in, scaled to the viewport at
// its own 4:3 shape, full screen (the browser's, or the page filling the viewport where
// the browser has none for an element), the touch way out of the show, the hint once
// the music has ended, the word over the canvas while the browser has taken the show's
// graphics away, and the end notices. It also gathers the page's side of the
// platform into the one object the module calls, kvPage (platform_web.cpp).
'use strict';
var kv = window.kv || (window.kv = {});

(() => {
  const stage = kv.stage;
  const canvas = document.getElementById('kv-canvas');
  const loading = document.getElementById('kv-loading');
  const leave = document.getElementById('kv-leave');
  const endHint = document.getElementById('kv-end-hint');
  const statusLines = document.getElementById('kv-status');
  const lost = document.getElementById('kv-lost');
  const lostText = document.getElementById('kv-lost-text');
  const lostAgain = document.getElementById('kv-lost-again');

  let fullscreenPromise = Promise.resolve(false);
  let pageFullscreen = false;   // the page fills the viewport in place of the browser
  let canvasShown = false;
  let hidden = document.hidden;
  let frames = 0, holdRequest = null, release = null;
  let firstFrameAt = 0;
  let leaveTimer = 0;
  let endHintShown = false;
  let lostTimer = 0;
  let picturesWaited = false;
  kv.acceptedAt = 0;
  // How long the page waits for lost graphics to come back before it offers to start again.
  kv.lostLimit = 5000;

  // The next paint, or a moment later where the browser paints nothing (a hidden tab).
  const nextPaint = () => kv.within(new Promise(resolve =>
    requestAnimationFrame(() => setTimeout(resolve, 0))), 250);

  // While the browser has taken the show's graphics away, the page says so over the
  // canvas (the music plays on); if they are not back in a few seconds, it offers to
  // start again, which reloads the page.
  function graphicsLost() {
    lostText.textContent = 'The browser has taken the show\u2019s graphics away for a moment. ' +
      'The show goes on as soon as they are back\u2026';
    lostAgain.hidden = true;
    lost.hidden = false;
    // A lost canvas shows the browser's own white and broken picture: black instead.
    canvas.style.visibility = 'hidden';
    clearTimeout(lostTimer);
    lostTimer = setTimeout(() => {
      lostText.textContent = 'The browser has not given the show\u2019s graphics back.';
      lostAgain.hidden = false;
      lostAgain.focus();
    }, kv.lostLimit);
  }
  function graphicsRestored(restored) {
    clearTimeout(lostTimer);
    if (restored) {
      lost.hidden = true;
      canvas.style.visibility = '';
      canvas.focus();
      return;
    }
    lostText.textContent = 'The show\u2019s graphics came back, but could not be made again.';
    lostAgain.hidden = false;
    lostAgain.focus();
  }
  lostAgain.addEventListener('click', () => location.reload());
  document.addEventListener('visibilitychange', () => { hidden = document.hidden; });

  // Element full screen is missing on every iPhone browser, and where the page may not
  // ask for it at all: there, filling the viewport is the page's full screen.
  function hasElementFullscreen() {
    return typeof stage.requestFullscreen === 'function' && document.fullscreenEnabled !== false;
  }

  // The whole picture, never cropped, as large as the viewport allows in a full-screen
  // run, and at its own size (or smaller, to fit) in a window.
  function fit() {
    if (!canvas.width || !canvas.height) return;
    const width = window.innerWidth, height = window.innerHeight;
    let scale = Math.min(width / canvas.width, height / canvas.height);
    if (!stage.classList.contains('fullscreen')) scale = Math.min(scale, 1);
    canvas.style.width = canvas.width * scale + 'px';
    canvas.style.height = canvas.height * scale + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  // The way out for a screen with no Escape key: a tap on the show offers it for a while.
  function offerLeave() {
    if (!canvasShown) return;
    leave.hidden = false;
    clearTimeout(leaveTimer);
    leaveTimer = setTimeout(() => { leave.hidden = true; }, 4000);
  }
  stage.addEventListener('pointerup', event => {
    if (event.target !== leave) offerLeave();
  });
  leave.addEventListener('click', () => {
    leave.hidden = true;
    Module._KvPressEscape();
  });

  // A line under the dialog; a problem (the music cannot come) in a colour that warns.
  function status(key, text, problem) {
    let line = statusLines.querySelector(`[data-key="${key}"]`);
    if (!line) {
      line = document.createElement('p');
      line.dataset.key = key;
      statusLines.append(line);
    }
    line.textContent = text;
    line.hidden = !text;
    line.classList.toggle('kv-problem', !!problem);
  }

  Object.assign(kv, {
    status,
    dialogShown() {
      kv.timings.dialog = performance.now();
      const welcome = document.getElementById('kv-welcome');
      if (welcome) welcome.hidden = true;
      stage.classList.add('dialog-open');
    },
    requestFullscreen(wanted) {
      pageFullscreen = false;
      if (!wanted) {
        fullscreenPromise = Promise.resolve(false);
      } else if (!hasElementFullscreen()) {
        pageFullscreen = true;
        fullscreenPromise = Promise.resolve(true);
      } else {
        fullscreenPromise = stage.requestFullscreen({ navigationUI: 'hide' })
          .then(() => true, () => false);
      }
    },
    leaveFullscreen() {
      pageFullscreen = false;
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    },
  });

  const hooks = {
    ready() { return !!stage && !!canvas; },
    // A browser that neither grants nor refuses in a few seconds has refused.
    fullscreenAnswer() { return kv.within(fullscreenPromise, 3000, false); },
    graphicsLost,
    graphicsRestored,
    // The pictures that arrive while the show plays, one id at a time (0: none left).
    nextArrivedPicture() { return kv.arrivedPictures.shift() || 0; },
    // True while the show must wait for a picture it draws before `seconds` of music:
    // the line over the canvas says so (or why it cannot come) until it is in.
    picturesAwaited(seconds) {
      const awaited = kv.picturesAwaited(seconds);
      const wait = !!awaited && awaited.length > 0;
      if (wait) {
        loading.textContent = kv.picturesFailed || 'Loading the pictures\u2026';
        loading.classList.toggle('kv-problem', !!kv.picturesFailed);
      }
      if (wait !== picturesWaited) {
        picturesWaited = wait;
        loading.style.display = wait ? 'block' : 'none';
        loading.classList.toggle('kv-held', wait);
        if (wait) kv.timings.heldAt = performance.now();
      }
      return wait;
    },
    showCursor(show) { stage.style.cursor = show ? '' : 'none'; },

    createCanvas(width, height, fullscreen) {
      canvas.width = width;
      canvas.height = height;
      stage.classList.toggle('fullscreen',
                             fullscreen && (!!document.fullscreenElement || pageFullscreen));
      fit();
      return true;
    },
    // The show loads for seconds after its window appears, without yielding: the page
    // is painted first, with a word on the canvas until the first frame covers it.
    async showCanvas() {
      stage.classList.remove('dialog-open');
      canvas.style.display = 'block';
      canvas.focus();
      canvasShown = true;
      loading.style.display = 'block';
      await nextPaint();
    },
    hideCanvas() {
      canvas.style.display = 'none';
      loading.style.display = 'none';
      loading.textContent = 'Loading the show\u2026';
      loading.classList.remove('kv-problem', 'kv-held');
      picturesWaited = false;
      canvasShown = false;
      leave.hidden = true;
      endHint.hidden = true;
      clearTimeout(lostTimer);
      lost.hidden = true;
      canvas.style.visibility = '';
    },

    // The frame is shown when the module yields; it resumes at the next refresh, or,
    // where the page is hidden and the browser gives no refresh, at the next turn.
    nextRefresh() {
      if (frames++ === 0) {
        firstFrameAt = performance.now();
        loading.style.display = 'none';
      }
      if (!endHintShown && Module._KvMusicEnded()) {
        endHintShown = true;
        endHint.hidden = false;
      }
      return new Promise(resolve => {
        const next = () => {
          if (hidden) setTimeout(resolve, 0); else requestAnimationFrame(() => resolve());
        };
        if (holdRequest) {
          const parked = holdRequest;
          holdRequest = null;
          release = next;
          parked();
        } else {
          next();
        }
      });
    },

    // For the tests and the benchmark: the frames drawn so far, when the dialog was
    // accepted and the first frame shown, and a way to keep the last frame on the
    // screen (holdFrames resolves once the loop waits) until released.
    frameCount() { return frames; },
    startUp() { return { acceptedAt: kv.acceptedAt, firstFrameAt }; },
    holdFrames() { return new Promise(resolve => { holdRequest = resolve; }); },
    releaseFrames() { const next = release; release = null; if (next) next(); },

    programEnded(notStarted) {
      kv.endDialog();
      this.hideCanvas();
      kv.audio.close();
      kv.leaveFullscreen();
      stage.classList.remove('fullscreen');
      stage.style.cursor = '';
      if (notStarted) kv.say('The show was not started.', 'Start again');
      else kv.say('The show has ended.', 'Play again');
    },
  };

  window.kvPage = Object.assign(hooks, {
    audio: kv.audio,
    say: kv.say,
    messageBox: kv.messageBox,
    beginDialog: kv.beginDialog,
    addControl: kv.addControl,
    setChecked: kv.setChecked,
    isChecked: kv.isChecked,
    nextDialogCommand: kv.nextDialogCommand,
    endDialog: kv.endDialog,
    leaveFullscreen: kv.leaveFullscreen,
  });
})();
