// The functions a proxy auto-config script may call, written from their published definitions:
// Netscape's "Navigator Proxy Auto-Config File Format" (1996), as MDN keeps it, and Microsoft's
// "IPv6 extensions to proxy auto-config" (isResolvableEx and the others). Where browsers differ
// from the definitions, the definitions hold: week, date and time ranges wrap around when their
// start comes after their end, dates are compared whole, bounds are inclusive at the granularity
// written, and shExpMatch knows only '*' and '?'.
//
// The helper process gives two natives: __pacResolve(host, all), the addresses the caller's
// resolver gives (IPv4 only unless `all`) as one ';'-separated string, or null; and __pacNow, the
// clock of this evaluation as [year, month 0-11, day, weekday 0-6, hour, minute, second], local
// and in GMT.

function isPlainHostName(host) {
  host = String(host);
  return host.indexOf('.') < 0 && host.indexOf(':') < 0;
}

function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase();
  domain = String(domain).toLowerCase();
  return host.length >= domain.length &&
         host.substring(host.length - domain.length) === domain;
}

function localHostOrDomainIs(host, hostdom) {
  host = String(host).toLowerCase();
  hostdom = String(hostdom).toLowerCase();
  if (host === hostdom) return true;
  // A host without a domain matches the first label of hostdom.
  return host.indexOf('.') < 0 && hostdom.split('.')[0] === host;
}

function dnsDomainLevels(host) {
  return String(host).split('.').length - 1;
}

// '*' matches any run of characters, '?' any one character, every other character itself. Walked
// with one pointer into each string and the last '*' to fall back to, so that no regular
// expression is compiled per call and no pattern can make the match take exponential time.
function shExpMatch(str, shexp) {
  str = String(str);
  shexp = String(shexp);
  var s = 0;
  var p = 0;
  var star = -1;
  var resume = 0;
  while (s < str.length) {
    var c = shexp.charAt(p);
    if (p < shexp.length && (c === '?' || (c !== '*' && c === str.charAt(s)))) {
      s++;
      p++;
    } else if (p < shexp.length && c === '*') {
      star = p++;
      resume = s;
    } else if (star >= 0) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < shexp.length && shexp.charAt(p) === '*') p++;
  return p === shexp.length;
}

// ---- Addresses ----------------------------------------------------------------------------

// Four numbers from a dotted-decimal IPv4 address, or null.
function __pacIPv4(text) {
  var parts = String(text).split('.');
  if (parts.length !== 4) return null;
  var bytes = [];
  for (var i = 0; i < 4; i++) {
    if (!/^[0-9]{1,3}$/.test(parts[i])) return null;
    var n = parseInt(parts[i], 10);
    if (n > 255) return null;
    bytes.push(n);
  }
  return bytes;
}

// Sixteen numbers from an IPv6 address (with an optional dotted IPv4 tail), or null.
function __pacIPv6(text) {
  text = String(text);
  if (text.charAt(0) === '[' && text.charAt(text.length - 1) === ']') {
    text = text.substring(1, text.length - 1);
  }
  if (text.indexOf(':') < 0) return null;
  var halves = text.split('::');
  if (halves.length > 2) return null;
  function groups(part) {
    if (part === '') return [];
    var out = [];
    var pieces = part.split(':');
    for (var i = 0; i < pieces.length; i++) {
      var piece = pieces[i];
      if (i === pieces.length - 1 && piece.indexOf('.') >= 0) {
        var v4 = __pacIPv4(piece);
        if (v4 === null) return null;
        out.push(v4[0] * 256 + v4[1], v4[2] * 256 + v4[3]);
      } else {
        if (!/^[0-9a-fA-F]{1,4}$/.test(piece)) return null;
        out.push(parseInt(piece, 16));
      }
    }
    return out;
  }
  var head = groups(halves[0]);
  var tail = halves.length === 2 ? groups(halves[1]) : [];
  if (head === null || tail === null) return null;
  var missing = 8 - head.length - tail.length;
  if (halves.length === 2 ? missing < 1 : missing !== 0) return null;
  var all = head;
  for (var z = 0; z < missing; z++) all.push(0);
  all = all.concat(tail);
  var bytes = [];
  for (var g = 0; g < 8; g++) bytes.push(all[g] >> 8, all[g] & 255);
  return bytes;
}

function __pacAddress(text) {
  return __pacIPv4(text) || __pacIPv6(text);
}

// Whether the first `bits` bits of the byte arrays agree.
function __pacSamePrefix(a, b, bits) {
  for (var i = 0; i < a.length && bits > 0; i++, bits -= 8) {
    var mask = bits >= 8 ? 255 : (255 << (8 - bits)) & 255;
    if ((a[i] & mask) !== (b[i] & mask)) return false;
  }
  return true;
}

function dnsResolve(host) {
  if (__pacIPv4(host) !== null) return String(host);
  var found = __pacResolve(String(host), false);
  return found ? found.split(';')[0] : null;
}

function dnsResolveEx(host) {
  if (__pacAddress(host) !== null) return String(host);
  var found = __pacResolve(String(host), true);
  return found ? found : '';
}

function isResolvable(host) {
  return dnsResolve(host) !== null;
}

function isResolvableEx(host) {
  return dnsResolveEx(host) !== '';
}

function myIpAddress() {
  return __pacMyIp(false);
}

function myIpAddressEx() {
  return __pacMyIp(true);
}

function isInNet(host, pattern, mask) {
  var p = __pacIPv4(pattern);
  var m = __pacIPv4(mask);
  if (p === null || m === null) return false;
  var address = __pacIPv4(host) ? String(host) : dnsResolve(host);
  var a = address === null ? null : __pacIPv4(address);
  if (a === null) return false;
  for (var i = 0; i < 4; i++) {
    if ((a[i] & m[i]) !== (p[i] & m[i])) return false;
  }
  return true;
}

function isInNetEx(host, prefix) {
  var slash = String(prefix).indexOf('/');
  if (slash < 0) return false;
  var base = __pacAddress(String(prefix).substring(0, slash));
  var bitsText = String(prefix).substring(slash + 1);
  if (base === null || !/^[0-9]{1,3}$/.test(bitsText)) return false;
  var bits = parseInt(bitsText, 10);
  if (bits > base.length * 8) return false;
  var addresses = __pacAddress(host) !== null ? String(host) : dnsResolveEx(host);
  if (!addresses) return false;
  var list = addresses.split(';');
  for (var i = 0; i < list.length; i++) {
    var a = __pacAddress(list[i]);
    if (a !== null && a.length === base.length && __pacSamePrefix(a, base, bits)) return true;
  }
  return false;
}

function sortIpAddressList(list) {
  if (typeof list !== 'string' || list === '') return false;
  var items = list.split(';');
  var parsed = [];
  for (var i = 0; i < items.length; i++) {
    var text = items[i].replace(/^\s+|\s+$/g, '');
    var bytes = __pacAddress(text);
    if (bytes === null) return false;
    parsed.push({text: text, bytes: bytes});
  }
  // IPv6 addresses first, then IPv4, each in ascending order.
  parsed.sort(function (x, y) {
    if (x.bytes.length !== y.bytes.length) return y.bytes.length - x.bytes.length;
    for (var k = 0; k < x.bytes.length; k++) {
      if (x.bytes[k] !== y.bytes[k]) return x.bytes[k] - y.bytes[k];
    }
    return 0;
  });
  var out = [];
  for (var j = 0; j < parsed.length; j++) out.push(parsed[j].text);
  return out.join(';');
}

function getClientVersion() {
  return '1.0';
}

// ---- Time ---------------------------------------------------------------------------------

var __pacDays = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __pacMonths = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

// The arguments without a trailing "GMT", and which clock they ask for.
function __pacClock(args) {
  var list = Array.prototype.slice.call(args);
  var gmt = list.length > 0 && list[list.length - 1] === 'GMT';
  if (gmt) list.pop();
  var now = __pacNow(gmt);
  return {
    args: list,
    year: now[0], month: now[1], day: now[2], weekday: now[3],
    hour: now[4], minute: now[5], second: now[6]
  };
}

// Whether `value` lies in [low, high], wrapping around when low comes after high.
function __pacWithin(value, low, high) {
  return low <= high ? value >= low && value <= high : value >= low || value <= high;
}

function weekdayRange() {
  var clock = __pacClock(arguments);
  var args = clock.args;
  if (args.length < 1 || args.length > 2) return false;
  var first = __pacDays.indexOf(String(args[0]));
  var last = args.length === 2 ? __pacDays.indexOf(String(args[1])) : first;
  if (first < 0 || last < 0) return false;
  return __pacWithin(clock.weekday, first, last);
}

// A day (1-31), a month ("JAN".."DEC") or a year (a four-digit number), or null.
function __pacDatePart(value) {
  if (typeof value === 'number' || /^[0-9]+$/.test(String(value))) {
    var n = Number(value);
    if (n >= 1 && n <= 31 && n === Math.floor(n)) return {kind: 'day', value: n};
    if (n >= 1000 && n <= 9999 && n === Math.floor(n)) return {kind: 'year', value: n};
    return null;
  }
  var month = __pacMonths.indexOf(String(value));
  return month < 0 ? null : {kind: 'month', value: month};
}

function dateRange() {
  var clock = __pacClock(arguments);
  var args = clock.args;
  var parts = [];
  for (var i = 0; i < args.length; i++) {
    var part = __pacDatePart(args[i]);
    if (part === null) return false;
    parts.push(part);
  }
  var today = {day: clock.day, month: clock.month, year: clock.year};
  // The fields of each bound, in order from the largest; both bounds alike.
  var half = parts.length / 2;
  var fields;
  // One value from each category named is that single date: "If only a single value is
  // specified (from each category: day, month, year), the function returns a true value only on
  // days that match that specification."
  var single = parts.map(function (part) { return part.kind; }).join(' ');
  if (['day', 'month', 'year', 'day month', 'month year', 'day month year'].indexOf(single) >= 0) {
    return parts.every(function (part) { return today[part.kind] === part.value; });
  }
  if (parts.length !== 2 && parts.length !== 4 && parts.length !== 6) return false;
  var kinds = [];
  for (var k = 0; k < half; k++) {
    if (parts[k].kind !== parts[k + half].kind) return false;
    kinds.push(parts[k].kind);
  }
  var order = ['year', 'month', 'day'];
  fields = order.filter(function (name) { return kinds.indexOf(name) >= 0; });
  if (fields.length !== kinds.length) return false;
  // Only these shapes are defined: day, month, year, day month, month year, day month year.
  var shape = kinds.join(' ');
  if (['day', 'month', 'year', 'day month', 'month year', 'day month year'].indexOf(shape) < 0) {
    return false;
  }
  function number(values) {
    var n = 0;
    for (var f = 0; f < fields.length; f++) n = n * 10000 + values[fields[f]];
    return n;
  }
  function bound(offset) {
    var values = {};
    for (var b = 0; b < half; b++) values[parts[offset + b].kind] = parts[offset + b].value;
    return number(values);
  }
  var low = bound(0);
  var high = bound(half);
  var value = number(today);
  // With a year the range is on a line and cannot wrap; without one it repeats every year (or
  // every month), so a start after the end wraps around.
  if (kinds.indexOf('year') >= 0) return value >= low && value <= high;
  return __pacWithin(value, low, high);
}

function timeRange() {
  var clock = __pacClock(arguments);
  var args = clock.args;
  for (var i = 0; i < args.length; i++) {
    if (!/^[0-9]+$/.test(String(args[i]))) return false;
    args[i] = Number(args[i]);
  }
  var now;
  var low;
  var high;
  if (args.length === 1) {
    if (args[0] > 23) return false;
    return clock.hour === args[0];
  } else if (args.length === 2) {
    now = clock.hour;
    low = args[0];
    high = args[1];
    if (low > 23 || high > 23) return false;
  } else if (args.length === 4) {
    if (args[0] > 23 || args[2] > 23 || args[1] > 59 || args[3] > 59) return false;
    now = clock.hour * 60 + clock.minute;
    low = args[0] * 60 + args[1];
    high = args[2] * 60 + args[3];
  } else if (args.length === 6) {
    if (args[0] > 23 || args[3] > 23 || args[1] > 59 || args[4] > 59 || args[2] > 59 ||
        args[5] > 59) {
      return false;
    }
    now = (clock.hour * 60 + clock.minute) * 60 + clock.second;
    low = (args[0] * 60 + args[1]) * 60 + args[2];
    high = (args[3] * 60 + args[4]) * 60 + args[5];
  } else {
    return false;
  }
  return __pacWithin(now, low, high);
}
