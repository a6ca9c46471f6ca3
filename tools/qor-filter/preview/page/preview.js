// The preview page. It knows nothing of the module's controls: it draws the
// panel the server describes (standin/panel_json.h gives the form) and sends
// the values back as the same list. Every edit asks for a new preview; while
// one is on its way, later edits only replace the values to send next, so
// rapid typing is filtered once for the latest values, not once per key.
'use strict';

const $ = (id) => document.getElementById(id);

const page = {
  panel: null,        // the panel as the server last described it
  controls: [],       // per control: a function giving its value
  pictures: [],
  picture: 0,         // the id of the picture shown
  zoom: 1,
  split: 0.5,         // the divider's place, as a share of the width
  edited: false,
  // For whoever watches the page (the browser tests): one entry per preview
  // drawn, with the time from the edit it shows to its pixels on the canvas.
  previews: [],
  requests: 0,
};
window.qorPreview = page;
page.setSplit = (share) => setSplit(share);

function status(text, isError) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('error', !!isError);
}

async function call(path, options) {
  const response = await fetch(path, Object.assign({ credentials: 'same-origin' }, options));
  if (!response.ok) {
    let why = response.status + ' ' + response.statusText;
    try { why = (await response.json()).error || why; } catch (e) { /* not JSON */ }
    throw new Error(why);
  }
  return response;
}

// The body of a reply said to hold `size` bytes, read as it arrives: much
// faster for megabytes than arrayBuffer(), which gathers the whole body
// first and copies it.
async function readBytes(response, size) {
  const bytes = new Uint8ClampedArray(size);
  let at = 0;
  const reader = response.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (at + value.length > size) throw new Error('a reply longer than it said');
    bytes.set(value, at);
    at += value.length;
  }
  if (at !== size) throw new Error('a reply shorter than it said');
  return bytes;
}

// Setting a canvas's size, even to the size it has, clears it and makes
// its pixels anew: only a change of size does.
function fitCanvas(canvas, width, height) {
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
}

function postJson(path, body) {
  return call(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

// ---------------------------------------------------------------- the panel

function popupIndex(panel) {
  return panel.controls.findIndex((c) => c.kind === 'integer' && Array.isArray(c.items) && c.items.length > 0);
}

function textField(value, name) {
  const input = document.createElement('input');
  input.type = 'text';
  input.inputMode = 'decimal';
  input.spellcheck = false;
  input.value = value;
  input.setAttribute('aria-label', name);
  input.addEventListener('input', edited);
  return input;
}

function drawPanel(panel) {
  page.panel = panel;
  $('title').textContent = panel.title;
  document.title = panel.title + ' — preview';
  const form = $('controls');
  form.replaceChildren();
  page.controls = panel.controls.map((c, i) => {
    const row = document.createElement('div');
    row.className = 'control';
    const label = document.createElement('label');
    label.textContent = c.label;
    label.id = 'label-' + i;
    row.append(label);
    const fields = document.createElement('div');
    fields.className = 'fields';
    row.append(fields);
    form.append(row);
    const name = 'control ' + (i + 1) + ' ' + c.label.trim();
    if (c.kind === 'integer') {
      const select = document.createElement('select');
      select.setAttribute('aria-labelledby', label.id);
      (c.items || []).forEach((text, k) => select.append(new Option(text, String(k))));
      // A value the items do not cover is shown as itself, so that taking
      // the panel as it is hands the same value back.
      if (!(c.value >= 0 && c.value < (c.items || []).length)) {
        select.append(new Option('(' + c.value + ')', String(c.value)));
      }
      select.value = String(c.value);
      select.addEventListener('change', edited);
      fields.append(select);
      return () => Number(select.value);
    }
    if (c.kind === 'vector') {
      const inputs = c.value.map((v, k) => textField(v, name + ' number ' + (k + 1)));
      fields.append(...inputs);
      return () => inputs.map((input) => input.value);
    }
    if (c.kind === 'float') {
      const input = textField(c.value, name);
      fields.append(input);
      return () => input.value;
    }
    fields.textContent = '(' + c.class + ': not shown here)';
    return () => null;
  });
  setEdited(false);
  markStripChoice();
}

function values() {
  return page.controls.map((get) => get());
}

function setEdited(on) {
  page.edited = on;
  $('edited').hidden = !on;
}

// ---------------------------------------------------------------- previews

// One queue per kind of request: at most one on its way, and the latest
// wish waiting behind it.
function latestOnly(run) {
  let busy = false;
  let waiting = null;
  return async function ask(job) {
    waiting = job;
    if (busy) return;
    busy = true;
    try {
      while (waiting) {
        const next = waiting;
        waiting = null;
        try {
          await run(next);
        } catch (e) {
          status(e.message, true);
        }
      }
    } finally {
      busy = false;
    }
  };
}

// Marks the control an error names ("control N ...", as the server says
// it), and nothing when there is no error.
function markInvalid(error) {
  const named = error ? /control (\d+)/.exec(error) : null;
  document.querySelectorAll('#controls .control').forEach((row, i) => {
    const bad = named !== null && Number(named[1]) === i + 1;
    row.querySelectorAll('input, select').forEach((field) => field.setAttribute('aria-invalid', String(bad)));
  });
}

const askPreview = latestOnly(async (job) => {
  page.requests++;
  const asked = performance.now();
  let response;
  try {
    response = await postJson('/api/preview', { picture: job.picture, values: job.values });
  } catch (e) {
    markInvalid(e.message);
    throw e;
  }
  markInvalid(null);
  const answered = performance.now();
  const width = Number(response.headers.get('X-Width'));
  const height = Number(response.headers.get('X-Height'));
  const filterMs = Number(response.headers.get('X-Filter-Ms'));
  const pixels = await readBytes(response, 4 * width * height);
  const received = performance.now();
  if (job.picture !== page.picture) return;
  const canvas = $('filtered');
  fitCanvas(canvas, width, height);
  canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
  // The preview is on the screen once the next frame has been rendered: a
  // task queued from that frame's animation callback runs after its paint.
  // The time is taken then, without holding the next request back.
  requestAnimationFrame(() => setTimeout(() => {
    const shown = performance.now();
    const ms = shown - job.at;
    page.previews.push({
      values: job.values, picture: job.picture, ms, filterMs,
      waitMs: asked - job.at, answerMs: answered - asked, bodyMs: received - answered, drawMs: shown - received,
    });
    status('preview ' + ms.toFixed(0) + ' ms after the edit (filtering ' + filterMs.toFixed(0) + ' ms)');
    // The check and the strip wait for the preview to be seen.
    askCheck(job);
    askStrip(job);
  }, 0));
});

const askCheck = latestOnly(async (job) => {
  const response = await postJson('/api/check', { picture: job.picture, values: job.values });
  $('check').textContent = (await response.json()).report;
});

const askStrip = latestOnly(async (job) => {
  const response = await postJson('/api/strip', { picture: job.picture, values: job.values });
  const width = Number(response.headers.get('X-Tile-Width'));
  const height = Number(response.headers.get('X-Tile-Height'));
  const count = Number(response.headers.get('X-Tile-Count'));
  const bytes = await readBytes(response, 4 * width * height * count);
  const strip = $('strip');
  const popup = popupIndex(page.panel);
  const items = popup >= 0 ? page.panel.controls[popup].items : [];
  if (strip.children.length !== count) {
    strip.replaceChildren();
    for (let i = 0; i < count; i++) {
      const figure = document.createElement('figure');
      const canvas = document.createElement('canvas');
      const caption = document.createElement('figcaption');
      caption.textContent = items[i] !== undefined ? items[i] : '';
      figure.append(canvas, caption);
      figure.title = 'choose' + (items[i] ? ' "' + items[i].trim() + '"' : '');
      figure.addEventListener('click', () => chooseItem(i));
      strip.append(figure);
    }
  }
  const tile = 4 * width * height;
  for (let i = 0; i < count; i++) {
    const canvas = strip.children[i].querySelector('canvas');
    fitCanvas(canvas, width, height);
    canvas.getContext('2d').putImageData(new ImageData(bytes.slice(i * tile, (i + 1) * tile), width, height), 0, 0);
  }
  markStripChoice();
});

function edited() {
  setEdited(true);
  refresh();
}

function refresh() {
  if (!page.picture) return;
  askPreview({ picture: page.picture, values: values(), at: performance.now() });
}

function chooseItem(i) {
  const popup = popupIndex(page.panel);
  if (popup < 0) return;
  const select = $('controls').querySelectorAll('.control')[popup].querySelector('select');
  select.value = String(i);
  edited();
}

function markStripChoice() {
  const popup = popupIndex(page.panel || { controls: [] });
  const chosen = popup >= 0 ? page.controls[popup]() : -1;
  [...$('strip').children].forEach((figure, i) => figure.setAttribute('aria-current', String(i === chosen)));
}

// ---------------------------------------------------------------- the view

async function showPicture(id) {
  page.picture = id;
  const response = await call('/api/pictures/' + id);
  const width = Number(response.headers.get('X-Width'));
  const height = Number(response.headers.get('X-Height'));
  const pixels = await readBytes(response, 4 * width * height);
  const original = $('original');
  original.width = width;
  original.height = height;
  original.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
  const filtered = $('filtered');
  filtered.width = width;
  filtered.height = height;
  $('strip').replaceChildren();
  setZoom(page.zoom);
  refresh();
}

function setZoom(zoom) {
  const viewport = $('viewport');
  const stage = $('stage');
  // Keep the point at the middle of the view where it is.
  const old = page.zoom;
  const cx = (viewport.scrollLeft + viewport.clientWidth / 2) / old;
  const cy = (viewport.scrollTop + viewport.clientHeight / 2) / old;
  page.zoom = zoom;
  stage.style.width = $('original').width * zoom + 'px';
  stage.style.height = $('original').height * zoom + 'px';
  viewport.scrollLeft = cx * zoom - viewport.clientWidth / 2;
  viewport.scrollTop = cy * zoom - viewport.clientHeight / 2;
  document.querySelectorAll('#toolbar [data-zoom]').forEach((b) =>
    b.setAttribute('aria-pressed', String(Number(b.dataset.zoom) === zoom)));
}

function setSplit(share) {
  page.split = Math.min(1, Math.max(0, share));
  const percent = page.split * 100;
  $('filtered').style.clipPath = 'inset(0 0 0 ' + percent + '%)';
  $('divider').style.left = percent + '%';
  $('divider').setAttribute('aria-valuenow', percent.toFixed(0));
}

function dragDivider() {
  const divider = $('divider');
  const follow = (event) => {
    const box = $('stage').getBoundingClientRect();
    setSplit((event.clientX - box.left) / box.width);
  };
  divider.addEventListener('pointerdown', (event) => {
    divider.setPointerCapture(event.pointerId);
    divider.addEventListener('pointermove', follow);
    event.preventDefault();
  });
  const stop = (event) => {
    divider.removeEventListener('pointermove', follow);
    if (divider.hasPointerCapture(event.pointerId)) divider.releasePointerCapture(event.pointerId);
  };
  divider.addEventListener('pointerup', stop);
  divider.addEventListener('pointercancel', stop);
  divider.addEventListener('keydown', (event) => {
    const step = event.shiftKey ? 0.1 : 0.02;
    if (event.key === 'ArrowLeft') setSplit(page.split - step);
    else if (event.key === 'ArrowRight') setSplit(page.split + step);
    else return;
    event.preventDefault();
  });
}

// ---------------------------------------------------------------- pictures

function drawPicker() {
  const picker = $('picture');
  picker.replaceChildren(...page.pictures.map((p) =>
    new Option(p.name + ' (' + p.width + '×' + p.height + ')', String(p.id))));
  picker.value = String(page.picture);
}

async function upload(file) {
  const response = await call('/api/pictures', {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream', 'X-File-Name': encodeURIComponent(file.name) },
    body: file,
  });
  const picture = (await response.json()).picture;
  page.pictures = page.pictures.filter((p) => p.id !== picture.id).concat([picture]);
  await showPicture(picture.id);
  drawPicker();
}

// ---------------------------------------------------------------- settings

async function answerPanel(path, said) {
  const response = await postJson(path, { values: values() });
  drawPanel((await response.json()).panel);
  status(said);
  refresh();
}

async function saveSettings() {
  const response = await postJson('/api/save', { values: values() });
  const record = await response.blob();
  const link = document.createElement('a');
  link.href = URL.createObjectURL(record);
  link.download = 'settings.qor';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  const state = await (await call('/api/state')).json();
  drawPanel(state.panel);
  status('settings stored and saved (' + record.size + ' bytes)');
  refresh();
}

async function loadSettings(file) {
  const response = await call('/api/load', {
    method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body: file,
  });
  drawPanel((await response.json()).panel);
  status('settings loaded from ' + file.name);
  refresh();
}

// ---------------------------------------------------------------- start

function guarded(action) {
  return (...args) => action(...args).catch((e) => status(e.message, true));
}

async function start() {
  const state = await (await call('/api/state')).json();
  page.pictures = state.pictures;
  drawPanel(state.panel);
  $('accept').addEventListener('click', guarded(() => answerPanel('/api/accept', 'accepted: the module stored the panel')));
  $('cancel').addEventListener('click', guarded(() => answerPanel('/api/cancel', 'cancelled: the settings stay as they were')));
  $('save').addEventListener('click', guarded(saveSettings));
  $('load').addEventListener('click', () => $('load-file').click());
  $('load-file').addEventListener('change', guarded(async () => {
    const file = $('load-file').files[0];
    $('load-file').value = '';
    if (file) await loadSettings(file);
  }));
  $('upload').addEventListener('click', () => $('upload-file').click());
  $('upload-file').addEventListener('change', guarded(async () => {
    const file = $('upload-file').files[0];
    $('upload-file').value = '';
    if (file) await upload(file);
  }));
  $('picture').addEventListener('change', guarded(() => showPicture(Number($('picture').value))));
  document.querySelectorAll('#toolbar [data-zoom]').forEach((b) =>
    b.addEventListener('click', () => setZoom(Number(b.dataset.zoom))));
  $('controls').addEventListener('submit', (event) => event.preventDefault());
  dragDivider();
  setSplit(0.5);
  if (page.pictures.length) {
    page.picture = page.pictures[0].id;
    drawPicker();
    await showPicture(page.picture);
  }
  document.body.dataset.ready = 'true';
}

start().catch((e) => status(e.message, true));
