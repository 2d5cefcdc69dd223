// audio.js -- the page's sound: a Web Audio context made and resumed in the accepting
// gesture (a click, a key press or a tap), and a node that pulls the module's mix
// (audio/output_web.cpp is the other side).
'use strict';
var kv = window.kv || (window.kv = {});

// The worklet keeps a queue of chunks that the module mixed ahead of the speaker and
// asks for more while less than three quarters of a second is asked for: on software
// WebGL one of the module's frames keeps the page's thread busy for a third of a
// second and more. Each chunk has its place on the context's timeline, fixed when it
// is asked for and stamped on it by the mix as the moment it will be heard; a chunk
// that comes late is played from where the timeline has got to, so that what is heard
// stays what the music clock says (a late chunk is a skip, never a drift).
//
// It runs in the audio thread's own scope, loaded from its source text: a page opened
// from disk cannot load a worklet from a file.
function kvPullWorklet() {
  class KvPull extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = [];       // [startFrame, interleaved stereo samples], in order
      this.nextAsk = -1;     // the context frame where the next chunk asked for starts
      this.port.onmessage = event => this.queue.push(event.data);
    }
    process(inputs, outputs) {
      const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
      const count = left.length;
      for (let i = 0; i < count; ++i) {
        const frame = currentFrame + i;
        while (this.queue.length && this.queue[0][0] + this.queue[0][1].length / 2 <= frame) {
          this.queue.shift();
        }
        const chunk = this.queue[0];
        if (chunk && chunk[0] <= frame) {
          const at = 2 * (frame - chunk[0]);
          left[i] = chunk[1][at]; right[i] = chunk[1][at + 1];
        } else {
          left[i] = 0; right[i] = 0;
        }
      }
      const ask = 4096;
      if (this.nextAsk < currentFrame + count) this.nextAsk = currentFrame + count;
      while (this.nextAsk - currentFrame < sampleRate * 0.75) {
        this.port.postMessage({ frames: ask, startFrame: this.nextAsk });
        this.nextAsk += ask;
      }
      return true;
    }
  }
  registerProcessor('kv-pull', KvPull);
}

kv.audio = {
  context: null, node: null, workletReady: null, problem: '',
  // How long starting the sound may take: a browser with no working sound output
  // never resumes its context, and says nothing.
  startLimit: 4000,
  // Called in the gesture: a context made or resumed outside one stays suspended.
  prepare() {
    if (this.context) { this.context.resume().catch(() => {}); return; }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) { this.problem = 'the browser has no Web Audio'; return; }
    try {
      this.context = new Context({ latencyHint: 'playback' });
    } catch (error) {
      this.problem = 'the browser gave no audio context: ' + error.message;
      return;
    }
    this.context.resume().catch(() => {});
    // A data URL, which a page opened from disk may load where it may not load a blob.
    const source = '(' + kvPullWorklet.toString() + ')();';
    this.workletReady = this.context.audioWorklet ?
      this.context.audioWorklet.addModule('data:text/javascript;base64,' +
        btoa(unescape(encodeURIComponent(source)))).then(() => true, () => false) :
      Promise.resolve(false);
  },
  open() {
    if (!this.context) { if (!this.problem) this.problem = 'no audio context was made'; return 0; }
    return 1;
  },
  rate() { return this.context.sampleRate; },
  error() { return this.problem; },
  // When, in performance.now() time, a frame of the context's timeline is heard.
  heardAt(contextSeconds) {
    const context = this.context;
    const latency = (context.baseLatency || 0) + (context.outputLatency || 0);
    return performance.now() + (contextSeconds - context.currentTime + latency) * 1000;
  },
  mix(frames, heardAt) {
    const pointer = Module._KvMixChunk(frames, heardAt) >> 2;
    return HEAPF32.slice(pointer, pointer + frames * 2);
  },
  // True once the context runs; false, with the reason in problem, when it does not
  // within startLimit.
  async start() {
    const context = this.context;
    if (!context) return false;
    const deadline = performance.now() + this.startLimit;
    const left = () => deadline - performance.now();
    const resumed = async () => {
      const running = await kv.within(context.resume().then(() => true, () => false), left(), false);
      if (running && context.state === 'running') return true;
      this.stop();
      this.problem = 'the browser did not start the sound within ' +
        Math.round(this.startLimit / 1000) + ' seconds';
      return false;
    };
    const worklet = await kv.within(this.workletReady, left(), false);
    if (worklet) {
      const node = new AudioWorkletNode(context, 'kv-pull',
        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      // Returns once the worklet holds half a second: the queue's lead is made before
      // the show's first frames keep the page busy, not after.
      let served = 0, primed;
      const ready = new Promise(resolve => { primed = resolve; });
      node.port.onmessage = event => {
        const { frames, startFrame } = event.data;
        const chunk = this.mix(frames, this.heardAt(startFrame / context.sampleRate));
        node.port.postMessage([startFrame, chunk], [chunk.buffer]);
        served += frames;
        if (served >= context.sampleRate / 2) primed();
      };
      this.node = node;
      node.connect(context.destination);
      if (!await resumed()) return false;
      await kv.within(ready, 2000);
      return context.state === 'running';
    }
    this.node = context.createScriptProcessor(4096, 0, 2);
    this.node.onaudioprocess = event => {
      const out = event.outputBuffer;
      const chunk = this.mix(out.length, this.heardAt(event.playbackTime));
      const left = out.getChannelData(0), right = out.getChannelData(1);
      for (let i = 0; i < out.length; ++i) { left[i] = chunk[2 * i]; right[i] = chunk[2 * i + 1]; }
    };
    this.node.connect(context.destination);
    return resumed();
  },
  stop() {
    if (!this.node) return;
    if (this.node.port) this.node.port.onmessage = null;
    else this.node.onaudioprocess = null;
    this.node.disconnect();
    this.node = null;
  },
  close() {
    this.stop();
    if (this.context) this.context.close().catch(() => {});
  },
};
