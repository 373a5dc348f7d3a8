// The page: the state of every control as the user set it, sent to the server on each change in
// one request; the newest frame drawn as it arrives, with the panel state and the command line the
// server answered with it.
import { api, ApiError } from './api.js';
import { Panel } from './panel.js';
import { Timeline } from './timeline.js';
import { Viewer } from './viewer.js';

const $ = (id) => document.getElementById(id);
const status = (text) => { $('status').textContent = text; };

const session = await api.session();
const controls = new Map(session.controls.map((control) => [control.index, control]));
const centerIndex = session.controls.find((control) => control.type === 'point')?.index;

// What is sent: controls by index, {value} or {keys: [{frame, value}]}; those never touched are absent.
const state = { controls: {}, frame: 0, fps: '24', shutter_angle: '0', shutter_phase: '0', depth: null, quality: 'best' };
let accepted = structuredClone(state.controls);
// This page's changes, numbered from 1 and sent with the page's own id: the server orders them
// among themselves, and takes another page's (a second tab, or this one before a reload) as they come.
let sequence = 0;
let drawnSequence = 0;
const waitingInputs = [];  // { sequence, start, draft } of changes whose frame is not drawn yet
const latencies = [];      // { ms, draft, fetch, draw, ... }: from a change to its frame on the canvas

const sequenceFrames = session.layer.frames;  // a sequence's frames on disk, or undefined
$('layer-name').textContent = `${session.layer.name} · ${session.layer.width}×${session.layer.height}` +
  (sequenceFrames ? ` · frames ${sequenceFrames.first}–${sequenceFrames.last}` : '');
if (sequenceFrames) state.frame = sequenceFrames.first;

function effectiveDepth() { return state.depth ?? session.layer.depth; }

function keysOf(index) { return state.controls[index]?.keys ?? null; }

function setControlValue(index, text) {
  const keys = keysOf(index);
  if (keys) {
    const here = keys.find((key) => key.frame === state.frame);
    if (here) here.value = text;
    else keys.push({ frame: state.frame, value: text });
    keys.sort((a, b) => a.frame - b.frame);
  } else {
    state.controls[index] = { value: text };
  }
}

function toggleKey(index) {
  const keys = keysOf(index);
  const text = panel.valueText(index);
  if (!keys) {
    state.controls[index] = { keys: [{ frame: state.frame, value: text }] };
  } else {
    const at = keys.findIndex((key) => key.frame === state.frame);
    if (at < 0) {
      keys.push({ frame: state.frame, value: text });
      keys.sort((a, b) => a.frame - b.frame);
    } else {
      const [removed] = keys.splice(at, 1);
      if (keys.length === 0) state.controls[index] = { value: removed.value };
    }
  }
  change(index);
}

function showKeys() {
  const ticks = [];
  for (const control of session.controls) {
    const keys = keysOf(control.index);
    panel.setKeys(control.index, Boolean(keys), Boolean(keys?.some((key) => key.frame === state.frame)));
    for (const key of keys ?? []) ticks.push({ frame: key.frame, name: control.name || control.label });
  }
  timeline.showKeys(ticks);
}

function showFieldError(error) {
  const match = /^control:(\d+)$/.exec(error.field);
  if (match) {
    const index = Number(match[1]);
    panel.showError(index, error.message);
    // The refused value is not kept: the frame and the command stay those of the last good one.
    if (index in accepted) state.controls[index] = structuredClone(accepted[index]);
    else delete state.controls[index];
    return;
  }
  const box = document.querySelector(`.error[data-field="${error.field}"]`);
  if (box) box.textContent = error.message;
  else status(error.message);
}

function clearFieldErrors() {
  panel.clearErrors();
  document.querySelectorAll('.error[data-field]').forEach((box) => { box.textContent = ''; });
}

// The server's word on a state: the command line, the values at the current frame, the panel.
function showSummary(summary) {
  $('command').textContent = summary.command;
  for (const [index, text] of Object.entries(summary.values)) {
    if (keysOf(Number(index)) || !(index in state.controls)) panel.setValue(Number(index), text);
  }
  for (const [index, flags] of Object.entries(summary.panel)) panel.setPanel(Number(index), flags);
  if (centerIndex !== undefined && !dragging) {
    const [x, y] = summary.values[centerIndex].split(',').map(Number);
    viewer.setCenter(x, y);
  }
  $('exposure-box').hidden = effectiveDepth() !== 32;
}

const SERVER_GONE = 'no answer from the preview server: has `lumivane preview` stopped?';

let askedView = null;  // the view of the newest frame request
let shownSummary = 0;  // the sequence of the newest summary shown

// One request for a state: its summary and its frame come back together. The frame is drawn first
// (what the hand waits for), then the command line and the panel are brought up to date.
async function requestFrame(snapshot, frameSequence, { changed = 0, draft = false } = {}) {
  const timing = {};
  try {
    const asked = performance.now();
    askedView = viewer.viewSize();
    const answer = await api.frame({ page: session.page, state: snapshot, changed, sequence: frameSequence, draft,
                                     exposure: Number($('exposure').value), view: askedView }, timing);
    if (!answer) return;  // a newer one took its place
    if (frameSequence > drawnSequence) {
      const received = performance.now();
      drawnSequence = frameSequence;
      viewer.setFrame(answer.frame);
      const drawn = performance.now();
      while (waitingInputs.length && waitingInputs[0].sequence <= frameSequence) {
        const input = waitingInputs.shift();
        latencies.push({ ms: drawn - input.start, draft: input.draft, fetch: received - asked, draw: drawn - received,
                         headers: timing.headers - asked, body: timing.body - timing.headers, server: timing.server });
      }
      status(answer.frame.downsample > 1 ? `reduced resolution (1/${answer.frame.downsample})` : 'full resolution');
    }
    if (frameSequence > shownSummary) {
      shownSummary = frameSequence;
      clearFieldErrors();
      accepted = structuredClone(snapshot.controls);
      showSummary(answer.summary);
    }
  } catch (error) {
    if (!(error instanceof ApiError)) {
      if (!(error instanceof TypeError)) throw error;
      status(SERVER_GONE);  // fetch fails with a TypeError when no server answers
      return;
    }
    // A refused value, named next to its control (the state goes back to the last good one), or
    // a frame that could not be rendered.
    showFieldError(error);
    if (changed) panel.setValue(changed, panel.valueText(changed));
  }
}

let dragging = false;

// A change of control `changedIndex` (0: time, depth or the like). While the hand moves (draft),
// the server renders at a reduced resolution; the last change of a gesture renders in full.
function change(changedIndex, { draft = false } = {}) {
  const frameSequence = ++sequence;
  waitingInputs.push({ sequence: frameSequence, start: performance.now(), draft });
  showKeys();
  requestFrame(structuredClone(state), frameSequence, { changed: changedIndex, draft });
}

// The frame of the state shown, again: for a change of the display alone (exposure, zoom), which
// the server answers from the frame it holds, converted anew, without rendering.
function refreshFrame() {
  requestFrame(structuredClone(state), ++sequence);
}

// After a zoom or a resize: the frame and the before view are asked for again when the view has
// grown past the one they were sent for (the server sends no more pixels than the view it is given).
function viewChanged() {
  const needed = (view) => Math.min(view.width, session.layer.width);
  if (askedView && needed(viewer.viewSize()) > needed(askedView)) refreshFrame();
  if (beforeView && needed(viewer.viewSize()) > needed(beforeView)) fetchBefore(beforeFrame);
}

const panel = new Panel($('controls'), session.controls, {
  onValue: (index, text, { draft }) => {
    setControlValue(index, text);
    change(index, { draft });
  },
  onKey: toggleKey,
});

const viewer = new Viewer($('view'), session.layer.width, session.layer.height, {
  onCenter: (x, y, { draft }) => {
    if (centerIndex === undefined) return;
    dragging = draft;
    const text = `${x},${y}`;
    panel.setValue(centerIndex, text);
    setControlValue(centerIndex, text);
    change(centerIndex, { draft });
  },
  onView: () => viewChanged(),
});

// The before view: the layer at the frame shown (a sequence's follows the frame), at the view's size.
let beforeFrame = state.frame;
let beforeView = null;
async function fetchBefore(frame) {
  beforeView = viewer.viewSize();
  try {
    const before = await api.layer(frame, beforeView);
    if (frame === beforeFrame) viewer.setBefore(before);
  } catch (error) {
    if (error instanceof ApiError) status(error.message);
    else if (error instanceof TypeError) status(SERVER_GONE);
    else throw error;
  }
}
function showBefore() {
  if (!sequenceFrames || beforeFrame === state.frame) return;
  beforeFrame = state.frame;
  fetchBefore(beforeFrame);
}

const timeline = new Timeline({
  onFrame: (frame, { draft }) => {
    state.frame = frame;
    change(0, { draft });
    if (!draft) showBefore();
  },
  onTime: (time) => {
    Object.assign(state, time);
    change(0);
  },
});

$('fit').addEventListener('click', () => viewer.fit());
$('actual').addEventListener('click', () => viewer.actualSize());
$('wipe').addEventListener('input', () => { viewer.wipe = Number($('wipe').value) / 100; viewer.draw(); });
$('exposure').addEventListener('input', () => { $('exposure-value').textContent = $('exposure').value; refreshFrame(); });
$('depth').addEventListener('change', () => {
  state.depth = $('depth').value ? Number($('depth').value) : null;
  change(0);
});
$('quality').addEventListener('change', () => { state.quality = $('quality').value; change(0); });

$('copy').addEventListener('click', async () => {
  const text = $('command').textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
  status('command copied');
});

$('save').addEventListener('click', async () => {
  status('saving the full-resolution frame…');
  try {
    const { name, blob } = await api.save(structuredClone(state));
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    status(`saved ${name}`);
  } catch (error) {
    status(error instanceof TypeError ? SERVER_GONE : error.message);
  }
});

if (sequenceFrames) timeline.setRange(sequenceFrames.first, sequenceFrames.last);
showSummary(session);
viewer.resize();  // the canvas at its laid-out size now, so the first frame is asked for at the real view
change(0);
fetchBefore(beforeFrame);

// For the browser test and its benchmark mode: what was drawn, and how long each change took.
window.lumivane = {
  state, viewer, latencies,
  drawnSequence: () => drawnSequence,
  sequence: () => sequence,
  command: () => $('command').textContent,
};
