// The live page of tavrin-log: a card per board and one chart of every board over
// the run. It loads the boards' state and history once, then follows the event
// stream (a live run) or stays as it is (a logged file viewed).
'use strict';

// The chart keeps about this many points in all; beyond it every board's older
// points are thinned, so the whole run stays on the chart at a coarser grain.
// The cost of a redraw grows with the points times the boards, so many boards
// share the points and each has fewer.
const CHART_POINTS = 20000;
const MIN_POINTS_PER_BOARD = 250;
const MAX_ERROR_MARKS = 2000;
// The chart is redrawn at most this often, and never takes more than a fifth of the time.
const REDRAW_MS = 200;
const REDRAW_SHARE = 5;
const CARDS_MS = 100;
// uPlot.join's treatment of nulls.
const NULL_RETAIN = 1;
const NULL_EXPAND = 2;

const STATES = {
  up: '在线 up',
  lost: '断开 lost',
  stopped: '停止 stopped',
};

const ALARMS = {
  low: '低压报警 ALARM LOW',
  high: '高压报警 ALARM HIGH',
};

const boards = new Map();  // port -> board
const errorMarks = { times: [], volts: [] };
const alarmMarks = { times: [], volts: [] };  // alarm-low and alarm-high, at the reading that raised them
const clearMarks = { times: [], volts: [] };
const allMarks = [errorMarks, alarmMarks, clearMarks];
let chart = null;
let chartBoards = 0;
let zoomed = false;
let redrawTimer = null;
let redrawCost = 0;
let cardsTimer = null;
const cardsToShow = new Map();  // board -> latest reading not yet on its card

function volts(millivolts) {
  const sign = millivolts < 0 ? '-' : '';
  return sign + (Math.abs(millivolts) / 1000).toFixed(3);
}

function colour(index) {
  return `hsl(${(index * 137.5) % 360}, 70%, 42%)`;
}

// Bidirectional controls in a port's name would reorder the text around them (a
// name that reads as another): they are shown as their escapes, such as \u202e.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

function shownName(port) {
  return port.replace(BIDI_CONTROLS, c => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

function boardOf(port) {
  let board = boards.get(port);
  if (board) return board;
  const card = document.getElementById('board-card').content.firstElementChild.cloneNode(true);
  const name = card.querySelector('.port');
  name.textContent = shownName(port);
  name.title = name.textContent;  // the whole name, where a long one is cut
  card.dataset.port = port;
  card.style.setProperty('--colour', colour(boards.size));
  document.getElementById('boards').appendChild(card);
  board = { port, index: boards.size, card, fields: new Map(), seq: 0, times: [], volts: [], lastVolts: 0,
            limits: [] };
  boards.set(port, board);
  return board;
}

// A card's fields keep their text node and change only its value, and only when it
// differs: many changes a second, each cheap to lay out.
function field(board, name, text) {
  let node = board.fields.get(name);
  if (node === undefined) {
    node = document.createTextNode('');
    const element = board.card.querySelector('.' + name);
    element.replaceChildren(node);
    board.fields.set(name, node);
  }
  if (node.nodeValue !== text) node.nodeValue = text;
}

// A reading's volts come as the logger writes them, with the board's sign even
// on a negative zero, which its millivolts cannot hold.
function showReading(board, reading) {
  field(board, 'reading', reading.volts + ' V');
  field(board, 'range', reading.range);
}

function showState(board, state) {
  field(board, 'state', STATES[state] || state);
  for (const name of Object.keys(STATES)) board.card.classList.toggle(name, name === state);
}

function utcTime(milliseconds) {
  return new Date(milliseconds).toISOString().slice(11, 19) + ' UTC';
}

// The alarm raised on the board and since when, or none.
function showAlarm(board, alarm) {
  const element = board.card.querySelector('.alarm');
  element.hidden = alarm === null;
  board.card.classList.toggle('in-alarm', alarm !== null);
  if (alarm !== null) {
    field(board, 'alarm', `${ALARMS[alarm.kind]} · 自 since ${utcTime(alarm.since)} · ${alarm.volts} V`);
  }
}

// The limits the run set; the chart draws them as the board's dashed lines.
function showLimits(board, limits) {
  board.limits = [];
  if (limits === null) return;
  for (const limit of [limits.low_millivolts, limits.high_millivolts]) {
    if (limit !== null) board.limits.push(limit / 1000);
  }
  const text = limit => (limit === null ? '—' : volts(limit));
  field(board, 'limits', `${text(limits.low_millivolts)} … ${text(limits.high_millivolts)}`);
}

// The board's figures as the logger counts them.
function showBoard(status) {
  const board = boardOf(status.port);
  if (status.reading) showReading(board, status.reading);
  showState(board, status.state);
  field(board, 'min', status.min_millivolts === null ? '—' : volts(status.min_millivolts));
  field(board, 'max', status.max_millivolts === null ? '—' : volts(status.max_millivolts));
  field(board, 'mean', status.mean_millivolts === null ? '—' : volts(Math.round(status.mean_millivolts)));
  field(board, 'frames', String(status.frames));
  field(board, 'errors', String(status.checksum_errors));
  field(board, 'reconnects', String(status.reconnects));
  field(board, 'dropped', String(status.dropped));
  board.card.classList.toggle('rows-dropped', status.dropped > 0);
  showAlarm(board, status.alarm);
  showLimits(board, status.limits);
}

// A lost or stopped port ends the board's line: a null is a gap on the chart.
// Records of one read share their millisecond; each still gets a time of its own
// (a microsecond on), since the chart keeps one value per time and series.
function addToChart(board, time, kind, millivolts) {
  const last = board.times.length > 0 ? board.times[board.times.length - 1] : -Infinity;
  const seconds = Math.max(time / 1000, last + 1e-6);
  if (kind === 'reading') {
    board.lastVolts = millivolts / 1000;
    board.times.push(seconds);
    board.volts.push(board.lastVolts);
  } else if (kind === 'port-lost' || kind === 'stop') {
    board.times.push(seconds);
    board.volts.push(null);
  } else if (kind === 'checksum-error') {
    errorMarks.times.push(seconds);
    errorMarks.volts.push(board.lastVolts);
  } else if (kind === 'alarm-low' || kind === 'alarm-high' || kind === 'alarm-clear') {
    const marks = kind === 'alarm-clear' ? clearMarks : alarmMarks;
    marks.times.push(seconds);
    marks.volts.push(millivolts / 1000);
  }
}

// Halves the points, keeping every gap.
function thin(times, values) {
  let kept = 0;
  let drop = false;
  for (let i = 0; i < times.length; i++) {
    if (values[i] !== null) {
      drop = !drop;
      if (drop) continue;
    }
    times[kept] = times[i];
    values[kept] = values[i];
    kept++;
  }
  times.length = kept;
  values.length = kept;
}

function keepWithinLimits() {
  const perBoard = Math.max(MIN_POINTS_PER_BOARD, Math.floor(CHART_POINTS / Math.max(boards.size, 1)));
  for (const board of boards.values()) {
    if (board.times.length > perBoard) thin(board.times, board.volts);
  }
  for (const marks of allMarks) {
    if (marks.times.length > MAX_ERROR_MARKS) thin(marks.times, marks.volts);
  }
}

// Cards are written ten times a second with the latest reading, however many came:
// at many boards, laying the cards out at every frame would cost the page more
// than all else.
function showReadingSoon(board, record) {
  cardsToShow.set(board, record);
  if (cardsTimer !== null) return;
  cardsTimer = setTimeout(() => {
    cardsTimer = null;
    for (const [shown, latest] of cardsToShow) showReading(shown, latest);
    cardsToShow.clear();
  }, CARDS_MS);
}

function onRecord(record) {
  const board = boardOf(record.port);
  if (record.kind === 'reading') showReadingSoon(board, record);
  if (record.kind === 'alarm-low' || record.kind === 'alarm-high') {
    showAlarm(board, { kind: record.kind.slice(6), since: record.time, volts: record.volts });
  } else if (record.kind === 'alarm-clear' || record.kind === 'start') {
    showAlarm(board, null);
  }
  if (record.seq <= board.seq) return;  // already in the history loaded
  board.seq = record.seq;
  addToChart(board, record.time, record.kind, record.millivolts);
  scheduleRedraw();
}

function scheduleRedraw() {
  if (redrawTimer === null) redrawTimer = setTimeout(redraw, Math.max(REDRAW_MS, redrawCost * REDRAW_SHARE));
}

function chartData() {
  const tables = [];
  const nullModes = [];
  for (const board of boards.values()) {
    tables.push([board.times, board.volts]);
    nullModes.push([0, NULL_EXPAND]);
  }
  for (const marks of allMarks) {
    tables.push([marks.times, marks.volts]);
    nullModes.push([0, NULL_RETAIN]);
  }
  // Aligning the boards' times leaves undefined where a board has no point, and the
  // lines pass over those; a lost port's null is widened over them to the board's
  // next point, so its gap spans the whole time the port was away.
  return uPlot.join(tables, nullModes);
}

function chartSize() {
  const width = document.getElementById('chart').clientWidth || 800;
  return { width, height: Math.max(300, Math.round(window.innerHeight * 0.45)) };
}

// The chart's times are the browser's local time (the file's are UTC): the axis
// names the zone by its offset from UTC now, as in "UTC+08:00".
function timeLabel(now = new Date()) {
  const east = -now.getTimezoneOffset();
  const hours = String(Math.floor(Math.abs(east) / 60)).padStart(2, '0');
  const minutes = String(Math.abs(east) % 60).padStart(2, '0');
  const sign = east < 0 ? '-' : '+';
  return `时间 Time (UTC${sign}${hours}:${minutes})`;
}

function makeChart(data) {
  const series = [{ label: timeLabel() }];
  for (const board of boards.values()) {
    series.push({ label: shownName(board.port), stroke: colour(board.index), width: 1.5, spanGaps: false,
                  points: { show: false } });
  }
  const marks = (label, colour, size) => ({ label, stroke: colour, fill: colour, paths: () => null,
                                            points: { show: true, size, space: 0, fill: colour } });
  series.push(marks('校验错误 Checksum error', '#d00000', 7));
  series.push(marks('报警 Alarm', '#ff6d00', 11));
  series.push(marks('解除 Alarm clear', '#2a9d3f', 11));
  const element = document.getElementById('chart');
  element.textContent = '';
  chartBoards = boards.size;
  const made = new uPlot({
    ...chartSize(),
    scales: { x: { time: true }, y: { range: withLimits } },
    axes: [{ label: series[0].label }, { label: '读数 Reading (V)' }],
    legend: { live: false },
    cursor: { drag: { x: true, y: false } },
    series,
    hooks: { setScale: [onScaleSet], draw: [drawLimits] },
  }, data, element);
  for (const label of element.querySelectorAll('.u-legend .u-label')) label.title = label.textContent;
  return made;
}

// The readings' range, widened to take in every board's limits, with some room.
function withLimits(u, min, max) {
  for (const board of boards.values()) {
    for (const limit of board.limits) {
      min = Math.min(min, limit);
      max = Math.max(max, limit);
    }
  }
  return uPlot.rangeNum(min, max, 0.1, true);
}

// Each board's limits as dashed lines of its colour across the plot.
function drawLimits(u) {
  const context = u.ctx;
  const { left, width } = u.bbox;
  context.save();
  context.setLineDash([8 * devicePixelRatio, 5 * devicePixelRatio]);
  context.lineWidth = 1.5 * devicePixelRatio;
  for (const board of boards.values()) {
    context.strokeStyle = colour(board.index);
    for (const limit of board.limits) {
      const y = u.valToPos(limit, 'y', true);
      context.beginPath();
      context.moveTo(left, y);
      context.lineTo(left + width, y);
      context.stroke();
    }
  }
  context.restore();
}

// A zoom or pan by the user holds the view while new points come in; the whole run again after a double click.
function onScaleSet(u, key) {
  if (key !== 'x') return;
  const xs = u.data[0];
  if (xs.length === 0) return;
  zoomed = u.scales.x.min > xs[0] || u.scales.x.max < xs[xs.length - 1];
}

function redraw() {
  redrawTimer = null;
  const started = performance.now();
  keepWithinLimits();
  const data = chartData();
  if (chart === null || chartBoards !== boards.size) {
    if (chart !== null) chart.destroy();
    chart = makeChart(data);
    zoomWithWheel(chart);
  } else {
    chart.setData(data, !zoomed);
  }
  redrawCost = performance.now() - started;
}

// Wheel zooms around the pointer, Shift+wheel (or a sideways wheel) pans.
function zoomWithWheel(u) {
  u.over.addEventListener('wheel', event => {
    event.preventDefault();
    const { min, max } = u.scales.x;
    if (min === null || max === null) return;
    const span = max - min;
    if (event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) {
      const shift = span * 0.1 * Math.sign(event.deltaX || event.deltaY);
      u.setScale('x', { min: min + shift, max: max + shift });
      return;
    }
    const at = u.posToVal(event.offsetX, 'x');
    const factor = event.deltaY < 0 ? 0.8 : 1.25;
    u.setScale('x', { min: at - (at - min) * factor, max: at + (max - at) * factor });
  }, { passive: false });
}

function savePng() {
  if (chart === null) return;
  const source = chart.ctx.canvas;
  const picture = document.createElement('canvas');
  picture.width = source.width;
  picture.height = source.height;
  const context = picture.getContext('2d');
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, picture.width, picture.height);
  context.drawImage(source, 0, 0);
  picture.toBlob(blob => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'tavrin-chart.png';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

async function fetchJson(url) {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.json();
}

// The boards' state and whole history, for a new page or one that missed too much.
async function load() {
  const status = await fetchJson('/api/status');
  const histories = await Promise.all(status.boards.map(
    board => fetchJson('/api/readings?port=' + encodeURIComponent(board.port))));
  for (const board of boards.values()) {
    board.times.length = 0;
    board.volts.length = 0;
  }
  for (const marks of allMarks) {
    marks.times.length = 0;
    marks.volts.length = 0;
  }
  status.boards.forEach((state, i) => {
    const board = boardOf(state.port);
    board.seq = histories[i].seq;
    for (const [time, kind, millivolts] of histories[i].records) addToChart(board, time, kind, millivolts);
    showBoard(state);
  });
  redraw();
  return status;
}

// The badge tells whether the page still follows the run: the browser retries a
// lost stream every second, and is then given what it missed.
function showFollowing(following) {
  const mode = document.getElementById('mode');
  mode.textContent = following ? '实时 live' : '连接中断 reconnecting';
  mode.classList.toggle('lost', !following);
}

function follow(seq) {
  const events = new EventSource('/events?since=' + seq);
  events.onopen = () => showFollowing(true);
  events.onerror = () => showFollowing(false);
  events.onmessage = message => {
    for (const record of JSON.parse(message.data)) onRecord(record);
  };
  events.addEventListener('board', message => showBoard(JSON.parse(message.data)));
  events.addEventListener('reset', () => load());
}

// The run's MQTT link, when it has one, asked again every few seconds: the event
// stream carries the boards, not the link.
function showMqtt(mqtt) {
  const badge = document.getElementById('mqtt');
  badge.hidden = false;
  badge.textContent = mqtt.connected ? 'MQTT 已连接 connected' : 'MQTT 未连接 not connected';
  badge.title = `${mqtt.broker}: ${mqtt.published} published, ${mqtt.dropped} dropped`;
  badge.classList.toggle('lost', !mqtt.connected);
}

function followMqtt() {
  setInterval(async () => {
    try {
      showMqtt((await fetchJson('/api/status')).mqtt);
    } catch (error) {
      // The stream's badge already tells that the logger is out of reach.
    }
  }, 5000);
}

async function start() {
  document.getElementById('save-png').addEventListener('click', savePng);
  window.addEventListener('resize', () => { if (chart !== null) chart.setSize(chartSize()); });
  const status = await load();
  document.getElementById('download-csv').hidden = !status.csv;
  const mode = document.getElementById('mode');
  mode.classList.add(status.mode);
  if (status.mode === 'live') {
    showFollowing(true);
    follow(status.seq);
    if (status.mqtt) {
      showMqtt(status.mqtt);
      followMqtt();
    }
  } else {
    mode.textContent = '记录文件 recorded';
  }
}

start();
