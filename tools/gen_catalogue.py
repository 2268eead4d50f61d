#!/usr/bin/env python3
"""Generator of the robot catalogue (zel::veldo::rpc) from veldo_rpc/catalogue.table.

The table is the only source of topic names, payload types, message records, JSON channels
and of the per-topic columns of the catalogue client and server. This script reads it,
checks it, and writes C++ in separate passes:

  records     the message record classes, createMessage and a field visitor
  catalogue   the topic catalogue as data, the payload registry and visitor
  members     the per-topic members of one class, filled into a class template at @GEN_...@
              markers: the catalogue client (or a stand-in of it), the catalogue server, or
              (--side worker) the robot API's worker thread with its reader lists, latest stores,
              storing slots, apply passes and command signals

Generated bodies call the hand-written helpers of veldo_rpc/generatedsupport.h, so each
generated member stays a line or two. Run by CMake at build time; nothing it writes is
committed.
"""

import argparse
import re
import sys
from collections import OrderedDict

PREFIX = "zel_veldo_rpc_"
SCALARS = {"bool", "int", "uint", "ushort", "float", "double"}


class TableError(Exception):
    pass


# --- Types and parameter lists -----------------------------------------------------------------

def canon(t):
    """One spelling per C++ type, so that types of fields and parameters compare."""
    t = re.sub(r"\s+", "", t)
    t = t.replace("unsignedint", "uint").replace("unsignedshort", "ushort")
    t = t.replace("QVariantMap", "QMap<QString,QVariant>")
    t = t.replace("zel::rpc::ClientInfoSet", "QSet<zel::rpc::ClientInfo>")
    return t


def cxx(t):
    """The C++ spelling of a table type (blanks after commas, '> >' not needed in C++11)."""
    return re.sub(r",(?=\S)", ", ", t)


def split_top(text, sep=","):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "<(":
            depth += 1
        elif ch in ">)":
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur)
    return [p.strip() for p in parts]


class Param:
    def __init__(self, type_, name="", default=None, source=None):
        self.type = type_
        self.name = name
        self.default = default
        self.source = source  # a field name, "@value" (the one value) or "@sender"

    def decl(self, byvalue=False, with_default=False, name=True):
        t = cxx(self.type)
        if canon(self.type) not in SCALARS and not byvalue:
            t = "const %s &" % t
        else:
            t += " "
        s = (t + (self.name if name else "")).rstrip()
        if with_default and self.default is not None:
            s += " = " + self.default
        return s

    def normalized(self):
        return canon(self.type)


def parse_params(text):
    text = text.strip()
    if not (text.startswith("(") and text.endswith(")")):
        raise TableError("parameter list expected: %s" % text)
    params = []
    for item in split_top(text[1:-1]):
        default = None
        if "=" in item:
            item, default = [x.strip() for x in item.split("=", 1)]
        depth, cut = 0, -1
        for i, ch in enumerate(item):
            if ch == "<":
                depth += 1
            elif ch == ">":
                depth -= 1
            elif ch == " " and depth == 0:
                cut = i
        if cut >= 0:
            params.append(Param(item[:cut].strip(), item[cut + 1:].strip(), default))
        else:
            params.append(Param(item, "", default))
    return params


# --- The model ---------------------------------------------------------------------------------

class Field:
    def __init__(self, type_, name):
        self.type = type_
        self.name = name

    @property
    def holder(self):
        if canon(self.type) == "QString":
            return "zel::rpc::serialization::String"
        return "zel::rpc::serialization::Primitive<%s>" % cxx(self.type)


class Record:
    def __init__(self, name, version, rpc, fields):
        self.name, self.version, self.rpc, self.fields = name, version, rpc, fields

    @property
    def wire_name(self):
        return "%s_%s" % (self.name, self.version)

    def field(self, name):
        for f in self.fields:
            if f.name == name:
                return f
        return None


class Payload:
    """A topic payload: a record, a Primitive<T>, a String or nothing."""

    def __init__(self, text, records):
        self.text = text
        if text == "none":
            self.kind, self.cxx, self.record, self.value = "empty", "zel::rpc::serialization::Serializable", None, None
        elif text == "String":
            self.kind, self.cxx, self.record, self.value = "string", "zel::rpc::serialization::String", None, "QString"
        elif text.startswith("Primitive<"):
            self.kind, self.record = "primitive", None
            self.value = text[len("Primitive<"):-1]
            self.cxx = "zel::rpc::serialization::Primitive<%s>" % cxx(self.value)
        elif text in records:
            self.kind, self.cxx, self.record, self.value = "record", text, records[text], None
        else:
            raise TableError("unknown payload type %s" % text)

    def fields(self):
        """(name, type) of what a parameter can take: record fields, or the one value."""
        if self.kind == "record":
            return [(f.name, f.type) for f in self.record.fields]
        if self.kind in ("primitive", "string"):
            return [("@value", self.value)]
        return []


class Topic:
    def __init__(self, short, payload):
        self.short = short
        self.payload = payload
        self.client = "full"
        self.signal = None
        self.sender = False
        self.pub_name = None
        self.pub_params = None
        self.byvalue = False
        self.publog = None
        self.fills = []
        self.hook = None
        self.disp = None
        self.channel = None
        self.order = 0

    @property
    def wire(self):
        return PREFIX + self.short

    @property
    def listenable(self):
        return self.client in ("full", "listen-only", "json")

    @property
    def has_publisher(self):
        return self.client in ("full", "publish-only")


class Dispatcher:
    def __init__(self, name, index, text):
        self.name, self.index, self.text = name, index, text
        self.members = []


class Catalogue:
    def __init__(self):
        self.values = []
        self.records = OrderedDict()
        self.topics = OrderedDict()
        self.dispatchers = OrderedDict()
        self.aliases = OrderedDict()
        self.client_slots = []
        self.server_topics = []   # (group, name, kind, server_only, shm)
        self.server_signals = []  # ("signal", signature) or ("listen", ServerListen)
        self.server_slots = []    # ("publish", ServerPublish) | ("dispatch", name) | ("json",)
        self.worker_includes = []
        self.worker_lists = []    # WorkerList, in apply order
        self.worker_signals = []  # WorkerSignal, in declaration order


class ServerListen:
    def __init__(self, topic, params, words):
        self.topic, self.params = topic, params
        self.sender = "sender" in words
        self.data = "info-only" not in words
        self.info = "data-only" not in words
        self.hook = None
        self.info_params = []
        self.result = None
        for w in words:
            if w.startswith("hook="):
                self.hook = w[5:]
            elif w.startswith("info="):
                self.info_params = parse_params(w[5:])
            elif w.startswith("result="):
                self.result = w[7:]


class ServerPublish:
    def __init__(self, topic, params, words):
        self.topic, self.params = topic, params
        self.byvalue = "byvalue" in words
        self.fills = [tuple(w[5:].split(":", 1)) for w in words if w.startswith("fill=")]


class WorkerList:
    """One reader list of the robot API's worker thread and the topics stored into it."""

    def __init__(self, name, reader, words):
        self.name, self.reader = name, reader
        self.declare = "declare" in words
        self.per_topic = "per-topic" in words
        self.after = {}
        self.items = []  # [key, store, apply or None]; key is a short name or json<N>
        for w in words:
            if w in ("declare", "per-topic"):
                continue
            if w.startswith("after="):
                topic, call = w[6:].split(":", 1)
                self.after[topic] = call
                continue
            parts = w.split(":")
            key = parts[0]
            store = parts[1] if len(parts) > 1 else ("store_" + key if self.per_topic else "store")
            apply = parts[2] if len(parts) > 2 else (None if len(parts) == 2 else
                                                     ("apply_" + key if self.per_topic else "apply"))
            self.items.append([key, store, apply])

    @property
    def cap(self):
        return self.name[0].upper() + self.name[1:]


class WorkerSignal:
    def __init__(self, words):
        self.name = words[0]
        self.slot = None
        self.params = None
        for w in words[1:]:
            if w.startswith("("):
                self.params = parse_params(w)
            else:
                self.slot = w
        if self.slot is None:
            base = self.name[:-len("_signal")]
            self.slot = base if base.startswith("set") or base.startswith("start_") else "set_" + base


# --- Reading the table -------------------------------------------------------------------------

def words_of(line):
    """Blank-separated words; a parenthesised list or a quoted text is one word."""
    out, cur, depth, quote = [], "", 0, False
    for ch in line:
        if ch == '"':
            quote = not quote
            cur += ch
            continue
        if not quote:
            if ch == "(":
                depth += 1
            elif ch == ")":
                depth -= 1
        if ch.isspace() and depth == 0 and not quote:
            if cur:
                out.append(cur)
            cur = ""
        else:
            cur += ch
    if cur:
        out.append(cur)
    return out


RANGE = re.compile(r"<(\d+)\.\.(\d+)>")


def expand_word(word):
    m = RANGE.search(word)
    if not m:
        return [word]
    lo, hi = int(m.group(1)), int(m.group(2))
    out = []
    for n in range(lo, hi + 1):
        out.extend(expand_word(word[:m.start()] + str(n) + word[m.end():]))
    return out


def preprocess(text):
    """Drops comments and unrolls the for-blocks; yields (line number, line)."""
    lines = []
    for no, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith("#") else ""
        if line:
            lines.append((no, line))
    out, i = [], 0
    forre = re.compile(r"^for N = (\d+)\.\.(\d+)(:\s*(.*))?$")
    while i < len(lines):
        no, line = lines[i]
        m = forre.match(line)
        if not m:
            out.append((no, line))
            i += 1
            continue
        lo, hi = int(m.group(1)), int(m.group(2))
        if m.group(3):
            body = [(no, m.group(4))]
            i += 1
        else:
            j = i + 1
            while j < len(lines) and lines[j][1] != "end":
                j += 1
            if j == len(lines):
                raise TableError("line %d: for without end" % no)
            body = lines[i + 1:j]
            i = j + 1
        for n in range(lo, hi + 1):
            out.extend((bno, bline.replace("<N>", str(n))) for bno, bline in body)
    return out


def read_table(path):
    cat = Catalogue()
    group = "constructor"
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for no, line in preprocess(text):
        try:
            read_line(cat, line, group)
            if line == "server-group init":
                group = "init"
        except TableError as e:
            raise TableError("%s:%d: %s" % (path, no, e))
    check(cat)
    return cat


def read_line(cat, line, group):
    words = words_of(line)
    key = words[0]
    if key == "values":
        cat.values.extend(words[1:])
    elif key == "record":
        head, body = line[len("record"):].split("=", 1)
        head = head.split()
        name, version, rpc = head[0], head[1], "rpc" in head[2:]
        fields = []
        for item in split_top(body):
            t, n = item.rsplit(" ", 1)
            fields.append(Field(t.strip(), n.strip()))
        if name in cat.records:
            raise TableError("record %s twice" % name)
        cat.records[name] = Record(name, version, rpc, fields)
    elif key == "dispatcher":
        text = words[3].strip('"') if len(words) > 3 else None
        cat.dispatchers[words[1]] = Dispatcher(words[1], parse_params(words[2])[0], text)
    elif key == "topic":
        read_topic(cat, words)
    elif key == "alias":
        cat.aliases[int(words[1])] = words[2]
    elif key == "client-slots":
        for w in words[1:]:
            cat.client_slots.extend(expand_word(w))
    elif key == "server-group":
        pass
    elif key == "server-topic":
        flags = words[1:]
        kinds = [w for w in flags if w in ("plain", "permanent", "enqueued")]
        if len(kinds) != 1:
            raise TableError("one kind expected")
        shm = None
        names = []
        for w in flags:
            if w.startswith("shm="):
                param, size = w[4:].rsplit(":", 1)
                shm = (param, int(size))
            elif w not in ("plain", "permanent", "enqueued", "server-only"):
                names.extend(expand_word(w))
        for n in names:
            cat.server_topics.append((group, n, kinds[0], "server-only" in flags, shm))
    elif key == "server-signal":
        cat.server_signals.append(("signal", line[len("server-signal"):].strip()))
    elif key == "server-listen":
        cat.server_signals.append(("listen", ServerListen(words[1], parse_params(words[2]), words[3:])))
    elif key == "server-publish":
        cat.server_slots.append(("publish", ServerPublish(words[1], parse_params(words[2]), words[3:])))
    elif key == "server-dispatch":
        cat.server_slots.append(("dispatch", words[1]))
    elif key == "server-json":
        cat.server_slots.append(("json",))
    elif key == "worker-include":
        cat.worker_includes.extend(words[1:])
    elif key == "worker-list":
        cat.worker_lists.append(WorkerList(words[1], words[2], words[3:]))
    elif key == "worker-signal":
        if not words[1].endswith("_signal"):
            raise TableError("worker-signal %s: the name ends with _signal" % words[1])
        cat.worker_signals.append(WorkerSignal(words[1:]))
    else:
        raise TableError("unknown line: %s" % key)


def read_topic(cat, words):
    short, payload = words[1], words[2]
    if short in cat.topics:
        raise TableError("topic %s twice" % short)
    t = Topic(short, Payload(payload, cat.records))
    t.order = len(cat.topics)
    for w in words[3:]:
        if w == "sender":
            t.sender = True
        elif w == "byvalue":
            t.byvalue = True
        elif w.startswith("client="):
            t.client = w[7:]
            if t.client not in ("full", "listen-only", "publish-only", "signal-only", "json"):
                raise TableError("unknown client column %s" % t.client)
        elif w.startswith("sig="):
            t.signal = parse_params(w[4:])
        elif w.startswith("pub="):
            v = w[4:]
            if "(" in v:
                name, params = v[:v.index("(")], v[v.index("("):]
                t.pub_params = parse_params(params)
                t.pub_name = name or None
            else:
                t.pub_name = v
        elif w.startswith("publog="):
            t.publog = w[7:]
        elif w.startswith("fill="):
            t.fills.append(tuple(w[5:].split(":", 1)))
        elif w.startswith("hook="):
            t.hook = w[5:]
        elif w.startswith("disp="):
            t.disp = w[5:]
        elif w.startswith("channel="):
            t.channel = int(w[8:])
        else:
            raise TableError("unknown column %s" % w)
    if t.client == "listen-only" or t.pub_name == "-":
        t.pub_name, t.client = None, ("listen-only" if t.client == "full" else t.client)
    cat.topics[short] = t


# --- Checks and the derived columns ------------------------------------------------------------

def bind(params, payload, what, extra_fill=()):
    """Gives each parameter the field it carries; checks names, positions and types."""
    fields = payload.fields()
    names = [n for n, _ in fields]
    used = set(f for f, _ in extra_fill)
    for k, p in enumerate(params):
        if p.source == "@sender":
            continue
        if p.name in names:
            p.source = p.name
        elif payload.kind in ("primitive", "string") and k == 0:
            p.source = "@value"
        elif k < len(fields) and fields[k][0] not in used:
            p.source = fields[k][0]
        else:
            raise TableError("%s: parameter %d (%s) carries no field" % (what, k, p.name))
        if p.source in used:
            raise TableError("%s: field %s taken twice" % (what, p.source))
        used.add(p.source)


def field_type(payload, source):
    for n, t in payload.fields():
        if n == source:
            return t
    raise TableError("no field %s" % source)


def check(cat):
    for v in cat.values:
        canon(v)
    known = set(canon(v) for v in cat.values) | {"QString"}
    for r in cat.records.values():
        for f in r.fields:
            if canon(f.type) not in known:
                raise TableError("record %s: field type %s is not a catalogue value" % (r.name, f.type))
    for t in cat.topics.values():
        if t.payload.kind == "primitive" and canon(t.payload.value) not in known:
            raise TableError("topic %s: %s is not a catalogue value" % (t.short, t.payload.value))
        if t.payload.kind == "record" and t.payload.record.rpc:
            raise TableError("topic %s carries a remote-function record" % t.short)
        if "__" in t.short:
            raise TableError("topic %s: two underscores in a row" % t.short)
        # The signal: every field by default.
        if t.signal is None:
            t.signal = [Param(ty, n if t.payload.kind == "record" else "") for n, ty in t.payload.fields()]
        if t.client != "signal-only":
            bind(t.signal, t.payload, "topic %s signal" % t.short)
        if t.sender:
            t.signal = t.signal + [Param("zel::rpc::ClientInfo", "", None, "@sender")]
        # The publisher: the signal's parameters less the sender, by default.
        if t.has_publisher:
            if t.pub_name is None:
                t.pub_name = "set_" + t.short
            if t.pub_params is None:
                t.pub_params = [Param(p.type, p.name, None, None) for p in t.signal if p.source != "@sender"]
            bind(t.pub_params, t.payload, "topic %s publisher" % t.short, t.fills)
        if t.disp and t.disp not in cat.dispatchers:
            raise TableError("topic %s: unknown dispatcher %s" % (t.short, t.disp))
        if t.disp:
            cat.dispatchers[t.disp].members.append(t)
        if t.client == "json" and t.channel is None:
            raise TableError("JSON channel %s without number" % t.short)
    listen = [t for t in cat.topics.values() if t.listenable]
    names = set(t.short for t in listen)
    for t in listen:
        if t.short + "_info" in names:
            raise TableError("topic %s: its info key would clash with topic %s_info" % (t.short, t.short))
    channels = {t.channel: t for t in cat.topics.values() if t.client == "json"}
    for ch, alias in cat.aliases.items():
        if ch not in channels:
            raise TableError("alias %s: no channel %d" % (alias, ch))
    # Every client publisher slot exactly once in the slot order.
    slots = [t.pub_name for t in cat.topics.values() if t.has_publisher and t.client != "json"]
    slots += list(cat.dispatchers) + ["set_json_message_with_data"]
    if sorted(slots) != sorted(cat.client_slots):
        missing = set(slots) - set(cat.client_slots)
        extra = set(cat.client_slots) - set(slots)
        raise TableError("client-slots: missing %s, unknown %s, or a name twice" % (sorted(missing), sorted(extra)))
    for d in cat.dispatchers.values():
        if not d.members:
            raise TableError("dispatcher %s serves no publisher" % d.name)
        shapes = set(tuple(p.normalized() for p in t.pub_params or []) for t in d.members)
        if len(shapes) != 1 or not all(t.has_publisher for t in d.members):
            raise TableError("dispatcher %s: its publishers differ in their parameters" % d.name)
    # Server columns.
    seen = set()
    for _, name, _, _, _ in cat.server_topics:
        if name not in cat.topics or name in seen:
            raise TableError("server-topic %s unknown or twice" % name)
        seen.add(name)
    for kind, item in cat.server_signals:
        if kind == "listen":
            if item.topic not in seen:
                raise TableError("server-listen %s: not a server topic" % item.topic)
            payload = cat.topics[item.topic].payload
            bind(item.params, payload, "server-listen %s" % item.topic)
            if item.sender:
                item.params.append(Param("zel::rpc::ClientInfo", "", None, "@sender"))
    for kind, *rest in cat.server_slots:
        if kind == "publish":
            item = rest[0]
            if item.topic not in seen:
                raise TableError("server-publish %s: not a server topic" % item.topic)
            bind(item.params, cat.topics[item.topic].payload, "server-publish %s" % item.topic, item.fills)
        elif kind == "dispatch" and rest[0] not in cat.dispatchers:
            raise TableError("server-dispatch %s unknown" % rest[0])
    check_worker(cat)


def copy_params(params):
    return param_names([Param(p.type, p.name, p.default, p.source) for p in params])


def check_worker(cat):
    """Resolves the worker thread's columns: each stored topic's slot parameters and each
    command signal's client slot and parameters."""
    seen = set()
    for wl in cat.worker_lists:
        if not wl.items or wl.items[0][2] is None:
            raise TableError("worker-list %s: its first topic needs an apply operation" % wl.name)
        for item in wl.items:
            key = item[0]
            if key in seen:
                raise TableError("worker-list %s: topic %s stored twice" % (wl.name, key))
            seen.add(key)
            if key.startswith("json") and key[4:].isdigit():
                short = "json_message_with_data_topic_" + key[4:]
                if short not in cat.topics or cat.topics[short].client != "json":
                    raise TableError("worker-list %s: no JSON channel %s" % (wl.name, key[4:]))
                params = [Param("QByteArray", "jsonData"), Param("QByteArray", "data")]
            else:
                if key not in cat.topics or not cat.topics[key].listenable or cat.topics[key].client == "json":
                    raise TableError("worker-list %s: %s is no listenable topic" % (wl.name, key))
                params = copy_params(cat.topics[key].signal)
            item.append(params)
        for topic in wl.after:
            if topic not in [i[0] for i in wl.items]:
                raise TableError("worker-list %s: after= names topic %s, which is not in the list" % (wl.name, topic))
    publishers = {t.pub_name: t for t in cat.topics.values() if t.has_publisher and t.client != "json"}
    names = set()
    for ws in cat.worker_signals:
        if ws.name in names:
            raise TableError("worker-signal %s twice" % ws.name)
        names.add(ws.name)
        if ws.params is not None:
            continue
        if ws.slot in publishers:
            ws.params = copy_params(publishers[ws.slot].pub_params)
        elif ws.slot in cat.dispatchers:
            d = cat.dispatchers[ws.slot]
            ws.params = copy_params([d.index] + list(d.members[0].pub_params))
        else:
            raise TableError("worker-signal %s: no client slot %s" % (ws.name, ws.slot))


# --- Writing C++ -------------------------------------------------------------------------------

HEADER_NOTE = "// Generated by tools/gen_catalogue.py from veldo_rpc/catalogue.table. Do not edit.\n"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def topic_records(cat):
    return [r for r in cat.records.values() if not r.rpc]


def emit_records(cat, header, source):
    h = [HEADER_NOTE, "#pragma once\n",
         '#include "veldo_rpc/record.h"\n',
         "// The message records of the robot catalogue, one class each.\n"]
    c = [HEADER_NOTE, '#include "veldo_rpc/records.h"\n']
    for r in cat.records.values():
        h.append("class %s : public zel::veldo::rpc::Record\n{\npublic:\n" % r.name)
        h.append("    %s();\n    ~%s() override;\n\n" % (r.name, r.name))
        for f in r.fields:
            # const: the base keeps each field by pointer, so a field must never be re-pointed.
            h.append("    const QSharedPointer<%s> %s = field<%s>();\n" % (f.holder, f.name, f.holder))
        h.append("};\n\n")
        c.append('%s::%s() : Record(QStringLiteral("%s")) {}\n' % (r.name, r.name, r.wire_name))
        c.append("%s::~%s() = default;\n" % (r.name, r.name))
    h.append("namespace zel {\nnamespace rpc {\nnamespace serialization {\n\n")
    h.append("// createMessage exists for the records that travel on topics only.\n")
    for r in topic_records(cat):
        h.append("template <> inline QSharedPointer<%s> createMessage<%s>() { return QSharedPointer<%s>::create(); }\n"
                 % (r.name, r.name, r.name))
    h.append("\n} // namespace serialization\n} // namespace rpc\n} // namespace zel\n\n")
    h.append("namespace zel {\nnamespace veldo {\nnamespace rpc {\n\n")
    h.append("// Calls f(name, value holder) for each field of a record, in wire order.\n")
    for r in cat.records.values():
        for const in ("", "const "):
            h.append("template <typename F> void visitFields(%s%s &r, F &&f)\n{\n" % (const, r.name))
            for fl in r.fields:
                h.append('    f("%s", %s*r.%s);\n' % (fl.name, "" if not const else "", fl.name))
            h.append("}\n")
    h.append("\n} // namespace rpc\n} // namespace veldo\n} // namespace zel\n")
    write(header, "".join(h))
    write(source, "".join(c))


def payload_types(cat):
    """Every payload type of the catalogue, each once: the records (topic and remote
    function), then the topics' Primitive, String and empty payloads in catalogue order,
    then a Primitive of each catalogue value."""
    out = OrderedDict()
    for r in cat.records.values():
        out[r.name] = ("record", r.name)
    for t in cat.topics.values():
        if t.payload.kind != "record":
            out.setdefault(t.payload.cxx, (t.payload.kind, t.payload.cxx))
    for v in cat.values + ["QString"]:
        p = Payload("String" if v == "QString" else "Primitive<%s>" % v, cat.records)
        key = p.cxx
        if canon(v) in ("QString",):
            key = "zel::rpc::serialization::String"
        if not any(canon(k) == canon(key) for k in out):
            out[key] = (p.kind, key)
    out.setdefault("zel::rpc::serialization::Primitive<QSet<zel::rpc::ClientInfo>>",
                   ("primitive", "zel::rpc::serialization::Primitive<QSet<zel::rpc::ClientInfo>>"))
    return list(out.values())


def emit_catalogue(cat, header, source):
    types = payload_types(cat)
    index = {canon(cxxname): i for i, (_, cxxname) in enumerate(types)}
    h = [HEADER_NOTE, "#pragma once\n", '#include "veldo_rpc/records.h"\n',
         '#include "veldo_rpc/valuetypes.h"\n',
         '#include "rpc/serialization/string.h"\n\n',
         "namespace zel {\nnamespace veldo {\nnamespace rpc {\nnamespace catalogue {\n\n",
         "template <typename T> struct Tag { using Type = T; };\n\n",
         "// Calls f(Tag<T>(), index, name) for each payload type T of payloadTypes(), in order.\n",
         "template <typename F> void forEachPayloadType(F &&f)\n{\n"]
    for i, (kind, name) in enumerate(types):
        h.append('    f(Tag<%s>(), %d, "%s");\n' % (cxx(name), i, cxx(name)))
    h.append("}\n\n} // namespace catalogue\n} // namespace rpc\n} // namespace veldo\n} // namespace zel\n")

    c = [HEADER_NOTE, '#include "veldo_rpc/catalogue.h"\n', '#include "veldo_rpc/payloadtypes.h"\n\n',
         "#include <iterator>\n#include <type_traits>\n\n",
         "namespace zel {\nnamespace veldo {\nnamespace rpc {\nnamespace catalogue {\n\n",
         "namespace {\n\nconst PayloadType kPayloadTypes[] = {\n"]
    kinds = {"record": "PayloadKind::Record", "primitive": "PayloadKind::Primitive",
             "string": "PayloadKind::String", "empty": "PayloadKind::Empty"}
    for kind, name in types:
        rec = cat.records.get(name)
        c.append('    {"%s", %s, %s, %s},\n' % (
            cxx(name), kinds[kind], ('"%s"' % rec.wire_name) if rec else "nullptr",
            "true" if rec and rec.rpc else "false"))
    c.append("};\n\nconst Topic kTopics[] = {\n")
    access = {"full": "ClientAccess::ListenAndPublish", "listen-only": "ClientAccess::ListenOnly",
              "publish-only": "ClientAccess::PublishOnly", "signal-only": "ClientAccess::SignalOnly",
              "json": "ClientAccess::JsonChannel"}
    for t in cat.topics.values():
        pi = index[canon(t.payload.cxx)]
        c.append('    {"%s", %d, %s, %d, %s},\n' % (
            t.short, pi, access[t.client], -1 if t.channel is None else t.channel,
            '"%s"' % t.pub_name if t.has_publisher else "nullptr"))
    c.append("};\n\nconst Alias kAliases[] = {\n")
    for ch, alias in cat.aliases.items():
        c.append('    {%d, "%s"},\n' % (ch, alias))
    c.append("};\n\nconst ServerTopic kServerTopics[] = {\n")
    skinds = {"plain": "ServerKind::Plain", "permanent": "ServerKind::Permanent", "enqueued": "ServerKind::Enqueued"}
    for group, name, kind, only, shm in cat.server_topics:
        c.append('    {"%s", %s, %s, %s, %s, %d},\n' % (
            name, "true" if group == "init" else "false", skinds[kind], "true" if only else "false",
            '"%s"' % shm[0] if shm else "nullptr", shm[1] if shm else 0))
    c.append("};\n\n")
    c.append("template <typename T> QSharedPointer<zel::rpc::serialization::Serializable> make()\n{\n"
             "    if constexpr (std::is_same<T, zel::rpc::serialization::Serializable>::value)\n"
             "        return zel::rpc::serialization::Serializable::empty;\n"
             "    else\n        return QSharedPointer<T>::create();\n}\n\n")
    c.append("using Factory = QSharedPointer<zel::rpc::serialization::Serializable> (*)();\n"
             "const Factory kFactories[] = {\n")
    for kind, name in types:
        c.append("    &make<%s>,\n" % cxx(name))
    c.append("};\n\n} // namespace\n\n")
    c.append("const PayloadType *payloadTypes(int *count) { *count = int(std::size(kPayloadTypes)); return kPayloadTypes; }\n")
    c.append("const Topic *topics(int *count) { *count = int(std::size(kTopics)); return kTopics; }\n")
    c.append("const Alias *aliases(int *count) { *count = int(std::size(kAliases)); return kAliases; }\n")
    c.append("const ServerTopic *serverTopics(int *count) { *count = int(std::size(kServerTopics)); return kServerTopics; }\n")
    c.append("QSharedPointer<zel::rpc::serialization::Serializable> createPayload(int payloadType)\n{\n"
             "    if (payloadType < 0 || payloadType >= int(std::size(kFactories)))\n        return {};\n"
             "    return kFactories[payloadType]();\n}\n\n")
    c.append("} // namespace catalogue\n} // namespace rpc\n} // namespace veldo\n} // namespace zel\n")
    write(header, "".join(h))
    write(source, "".join(c))


# --- The per-topic members of a receiver class -------------------------------------------------

class Members:
    """Declarations for the class template's markers and the definitions, for one class."""

    def __init__(self, cls):
        self.cls = cls
        self.public, self.signals, self.slots, self.private, self.defs = [], [], [], [], []

    def define(self, text):
        self.defs.append(text)


def source_expr(payload, source, data="data"):
    if source == "@sender":
        return "publisher"
    if source == "@value":
        return "%s.ref()" % data
    return "%s.%s->ref()" % (data, source)


def arg_expr(param, payload, data="data"):
    expr = source_expr(payload, param.source, data)
    if param.source == "@sender":
        return expr
    if canon(param.type) != canon(field_type(payload, param.source)):
        return "gen::convert<%s>(%s)" % (cxx(param.type), expr)
    return expr


def fill_args(t, params, fills):
    """The alternating (member pointer, value) arguments of gen::record for a publisher;
    the publisher names the record type R."""
    args = []
    for p in params:
        args.append("&R::%s, %s" % (p.source, p.name))
    for fieldname, helper in fills:
        args.append("&R::%s, gen::%s()" % (fieldname, helper))
    return ", ".join(args)


def payload_expr(t, params, fills):
    kind = t.payload.kind
    if kind == "empty":
        return "zel::rpc::serialization::Serializable::empty"
    if kind == "record":
        return "gen::record<R>(%s)" % fill_args(t, params, fills)
    if kind == "string":
        return "QSharedPointer<zel::rpc::serialization::String>::create(%s)" % params[0].name
    return "zel::rpc::serialization::createPrimitive<%s>(%s)" % (cxx(t.payload.value), params[0].name)


def param_names(params):
    for k, p in enumerate(params):
        if not p.name:
            p.name = "arg%d" % k
    return params


# Each side's members are written from two views of the table, so that the client and the
# server share one writer: what a class listens to (Listen) and what it publishes (Publish).

class Listen:
    """One topic that a class listens to: its handlers, factories, switches and signals."""

    def __init__(self, topic, params, order, data=True, info=True, hook=None, info_params=(), result=None,
                 drop_failed=False):
        self.topic, self.params, self.order = topic, params, order
        self.data, self.info, self.hook = data, info, hook
        self.info_params, self.result = list(info_params), result
        # The data handler drops a delivery that carries an error code instead of
        # announcing its default fields.
        self.drop_failed = drop_failed


class Publish:
    """One publisher slot of a class."""

    def __init__(self, topic, name, params, byvalue=False, fills=(), publog=None):
        self.topic, self.name, self.params = topic, name, params
        self.byvalue, self.fills, self.publog = byvalue, list(fills), publog


def client_views(cat, chosen):
    # A value that failed to decode is dropped with a log line, not announced as data.
    listens = [Listen(t, t.signal, t.order, hook=t.hook, drop_failed=True) for t in chosen if t.listenable]
    publishes = [Publish(t, t.pub_name, t.pub_params, t.byvalue, t.fills, t.publog)
                 for t in chosen if t.has_publisher and t.client != "json"]
    # current_controller: its two signals only.
    extra_signals = [(t.order, "void %s_changed(%s);" % (t.short, ", ".join(p.decl() for p in t.signal)))
                     for t in chosen if t.client == "signal-only"]
    extra_signals += [(t.order, "void %s_info_changed(const zel::rpc::ClientInfoSet &);" % t.short)
                      for t in chosen if t.client == "signal-only"]
    return listens, publishes, extra_signals, cat.client_slots


def server_views(cat, chosen):
    names = set(t.short for t in chosen)
    listens, extra_signals, slots, publishes = [], [], [], []
    for order, (kind, item) in enumerate(cat.server_signals):
        if kind == "signal":
            extra_signals.append((order, "void %s;" % item))
        elif item.topic in names:
            # The server's listened topics are mostly commands to the robot, which must not
            # be carried out with the default fields of a value that failed to decode.
            listens.append(Listen(cat.topics[item.topic], item.params, order, item.data, item.info,
                                  item.hook, item.info_params, item.result, drop_failed=True))
    for kind, *rest in cat.server_slots:
        if kind == "publish" and rest[0].topic in names:
            item = rest[0]
            publishes.append(Publish(cat.topics[item.topic], "set_" + item.topic, item.params, item.byvalue, item.fills))
            slots.append("set_" + item.topic)
        elif kind == "dispatch":
            slots.append(rest[0])
        elif kind == "json":
            slots.append("set_json_message_with_data")
    return listens, publishes, extra_signals, slots


INFO_T = "zel::rpc::serialization::Primitive<QSet<zel::rpc::ClientInfo>>"


def emit_listen(m, v, parts):
    t = v.topic
    cls, wire, short = m.cls, t.wire, t.short
    T = cxx(t.payload.cxx)
    json = t.client == "json"
    if "listen" in parts:
        if v.data:
            if json:
                emit_line = "emit json_message_with_data_changed(%d, data.jsonData->ref(), data.data->ref());" % t.channel
            else:
                emit_line = "emit %s_changed(%s);" % (short, ", ".join(arg_expr(p, t.payload) for p in v.params))
                if v.hook:
                    emit_line += "\n    gen::%s(this, data);" % v.hook
            if v.drop_failed:
                emit_line = 'if (gen::dropFailed(this, "%s", error))\n        return;\n    %s' % (wire, emit_line)
            m.private.append("void topic%s(const %s &data, const zel::rpc::ClientInfo &publisher, zel::rpc::ErrorCode error);" % (wire, T))
            m.private.append("QSharedPointer<zel::rpc::TopicListenerBase> createTopic%sListener();" % wire)
            m.define("void %s::topic%s(const %s &%s, const zel::rpc::ClientInfo &%s, zel::rpc::ErrorCode%s)\n{\n"
                     "    %s\n}\n" % (cls, wire, T, "data" if re.search(r"\bdata\b", emit_line) else "",
                                      "publisher" if re.search(r"\bpublisher\b", emit_line) else "",
                                      " error" if re.search(r"\berror\b", emit_line) else "", emit_line))
            m.define("QSharedPointer<zel::rpc::TopicListenerBase> %s::createTopic%sListener()\n{\n"
                     "    return gen::listener<%s>(this, &%s::topic%s);\n}\n" % (cls, wire, T, cls, wire))
            if not json:
                result = v.result or "void"
                m.signals.append((v.order, "%s %s_changed(%s);" % (result, short, ", ".join(p.decl() for p in v.params))))
        if v.info:
            constants = "".join("%s, " % p.default for p in v.info_params)
            if json:
                info_line = "emit json_message_with_data_info_changed(%d, clients);" % t.channel
            else:
                info_line = "emit %s_info_changed(%sclients);" % (short, constants)
            m.private.append("void topic%s_infoChanged_raw(const %s &data, const zel::rpc::ClientInfo &publisher, zel::rpc::ErrorCode error);" % (wire, INFO_T))
            m.private.append("void topic%s_infoChanged(const QSet<zel::rpc::ClientInfo> &clients, zel::rpc::ErrorCode error);" % wire)
            m.private.append("QSharedPointer<zel::rpc::TopicListenerBase> createTopic%sInfoChanged();" % wire)
            m.define("void %s::topic%s_infoChanged_raw(const %s &data, const zel::rpc::ClientInfo &, zel::rpc::ErrorCode error)\n{\n"
                     "    topic%s_infoChanged(data.ref(), error);\n}\n" % (cls, wire, INFO_T, wire))
            m.define("void %s::topic%s_infoChanged(const QSet<zel::rpc::ClientInfo> &clients, zel::rpc::ErrorCode)\n{\n"
                     "    %s\n}\n" % (cls, wire, info_line))
            m.define("QSharedPointer<zel::rpc::TopicListenerBase> %s::createTopic%sInfoChanged()\n{\n"
                     "    return gen::listener<%s>(this, &%s::topic%s_infoChanged_raw);\n}\n" % (cls, wire, INFO_T, cls, wire))
            if not json:
                params = "".join("%s, " % Param(p.type, p.name).decl() for p in v.info_params)
                m.signals.append((v.order, "void %s_info_changed(%sconst zel::rpc::ClientInfoSet &);" % (short, params)))
    if "enable" in parts:
        switches = []
        if v.data:
            switches.append(("", "Listener", wire))
        if v.info:
            switches.append(("_info", "InfoChanged", wire + "__info"))
        for suffix, factory, name in switches:
            m.public.append("bool is_%s%s_enabled() const;" % (wire, suffix))
            m.public.append("void set_%s%s_enabled(bool enable);" % (wire, suffix))
            m.define('bool %s::is_%s%s_enabled() const\n{\n    return isTopicListenerRegistered(QStringLiteral("%s"));\n}\n'
                     % (cls, wire, suffix, name))
            m.define('void %s::set_%s%s_enabled(bool enable)\n{\n'
                     '    if (enable)\n        registerTopicListener(QStringLiteral("%s"), createTopic%s%s());\n'
                     '    else\n        unregisterTopicListener(QStringLiteral("%s"));\n}\n'
                     % (cls, wire, suffix, name, wire, factory, name))


def emit_publisher(m, v):
    t = v.topic
    params = param_names(v.params)
    decl = ", ".join(p.decl(byvalue=v.byvalue, with_default=True) for p in params)
    defn = ", ".join(p.decl(byvalue=v.byvalue) for p in params)
    prologue = ""
    if t.payload.kind == "record":
        prologue = "    using R = %s;\n" % t.payload.record.name
    prologue += "    const auto payload = %s;\n" % payload_expr(t, params, v.fills)
    publication = '[&] { publishTopic(QStringLiteral("%s"), payload); }' % t.wire
    if v.publog == "-":
        body = "gen::publishSilently(%s)" % publication
    else:
        logname = v.publog if v.publog else v.name
        body = 'gen::publish(this, QStringLiteral("Error %s: "), %s)' % (logname, publication)
    m.slots.append((v.name, "bool %s(%s);" % (v.name, decl)))
    m.define("bool %s::%s(%s)\n{\n%s    return %s;\n}\n" % (m.cls, v.name, defn, prologue, body))


def emit_dispatcher(m, d, members):
    first = members[0]
    params = [d.index] + param_names([Param(p.type, p.name) for p in first.params])
    decl = ", ".join(p.decl(byvalue=first.byvalue and i > 0) for i, p in enumerate(params))
    call = ", ".join(p.name for p in params[1:])
    m.slots.append((d.name, "bool %s(%s);" % (d.name, decl)))
    slots = ", ".join("&%s::%s" % (m.cls, v.name) for v in members)
    text = 'QStringLiteral("%s")' % d.text if d.text else "QString()"
    m.define("bool %s::%s(%s)\n{\n    return gen::dispatch(this, %s, %s, {%s}%s);\n}\n"
             % (m.cls, d.name, decl, d.index.name, text, slots, (", " + call) if call else ""))


def emit_json_publisher(m):
    m.slots.append(("set_json_message_with_data",
                    "bool set_json_message_with_data(int topic, const QByteArray &jsonData, const QByteArray &data);"))
    m.define("bool %s::set_json_message_with_data(int topic, const QByteArray &jsonData, const QByteArray &data)\n{\n"
             "    return gen::publish(this, gen::jsonErrorPrefix(topic),\n"
             "                        [&] { publishTopic(gen::jsonChannelName(topic), gen::jsonMessage(jsonData, data)); });\n}\n"
             % m.cls)


def emit_members(cat, args):
    cls = args.cls
    short_cls = cls.split("::")[-1]
    m = Members(short_cls)
    parts = set(args.parts.split(","))
    if args.topics in ("all", "listenable"):
        chosen = [t for t in cat.topics.values() if args.topics == "all" or t.listenable]
    else:
        wanted = args.topics.split(",")
        for w in wanted:
            if w not in cat.topics:
                raise TableError("--topics: unknown topic %s" % w)
        chosen = [t for t in cat.topics.values() if t.short in wanted]
    excluded = set(args.exclude.split(",")) if args.exclude else set()
    chosen = [t for t in chosen if t.short not in excluded]
    views = client_views if args.side == "client" else server_views
    listens, publishes, extra_signals, slot_order = views(cat, chosen)

    for v in listens:
        emit_listen(m, v, parts)
    if "listen" in parts:
        m.signals.extend(extra_signals)
        channels = [v for v in listens if v.topic.client == "json"]
        if channels and any(v.data for v in channels):
            m.signals.append((10 ** 6, "void json_message_with_data_changed(int topic, const QByteArray &jsonData, const QByteArray &data);"))
        if channels and any(v.info for v in channels):
            m.signals.append((10 ** 6, "void json_message_with_data_info_changed(int topic, const zel::rpc::ClientInfoSet &);"))
        # The listener factories as data, for callers that go over every topic.
        m.private.append("struct GeneratedListenerFactories { const char *shortName; "
                         "QSharedPointer<zel::rpc::TopicListenerBase> (%s::*data)(); "
                         "QSharedPointer<zel::rpc::TopicListenerBase> (%s::*info)(); };" % (short_cls, short_cls))
        m.private.append("static const QVector<GeneratedListenerFactories> &generatedListenerFactories();")
        rows = ['        {"%s", %s, %s},' % (
            v.topic.short,
            "&%s::createTopic%sListener" % (short_cls, v.topic.wire) if v.data else "nullptr",
            "&%s::createTopic%sInfoChanged" % (short_cls, v.topic.wire) if v.info else "nullptr") for v in listens]
        m.define("const QVector<%s::GeneratedListenerFactories> &%s::generatedListenerFactories()\n{\n"
                 "    static const QVector<GeneratedListenerFactories> factories = {\n%s\n    };\n    return factories;\n}\n"
                 % (short_cls, short_cls, "\n".join(rows)))
    if "publish" in parts:
        for v in publishes:
            emit_publisher(m, v)
        by_topic = {v.topic.short: v for v in publishes}
        for d in cat.dispatchers.values():
            members = [by_topic.get(t.short) for t in d.members]
            if d.name in slot_order and all(members):
                emit_dispatcher(m, d, members)
        if "set_json_message_with_data" in slot_order and sum(t.client == "json" for t in chosen) == 64:
            emit_json_publisher(m)
    if "enable" in parts:
        # The enable setters as data: the client constructor's tables come from it.
        m.public.append("struct GeneratedEnableSetter { const char *key; void (%s::*setter)(bool); int channel; bool info; };" % short_cls)
        m.public.append("static const QVector<GeneratedEnableSetter> &generatedEnableSetters();")
        rows = []
        for v in listens:
            t = v.topic
            ch = -1 if t.channel is None else t.channel
            if v.data:
                rows.append('        {"%s", &%s::set_%s_enabled, %d, false},' % (t.wire, short_cls, t.wire, ch))
            if v.info:
                rows.append('        {"%s_info", &%s::set_%s_info_enabled, %d, true},' % (t.wire, short_cls, t.wire, ch))
        # Never destroyed: a connection's worker thread may still be making its client from it
        # while the process exits.
        m.define("const QVector<%s::GeneratedEnableSetter> &%s::generatedEnableSetters()\n{\n"
                 "    static const auto *setters = new QVector<GeneratedEnableSetter>{\n%s\n    };\n    return *setters;\n}\n"
                 % (short_cls, short_cls, "\n".join(rows)))
    # Slots in the table's declaration order, signals in catalogue (or server signal) order.
    order = {name: i for i, name in enumerate(slot_order)}
    slots = [s for _, s in sorted(m.slots, key=lambda s: order.get(s[0], 10 ** 6))]
    signals = [s for _, s in sorted(m.signals, key=lambda s: s[0])]

    with open(args.template, encoding="utf-8") as f:
        tmpl = f.read()
    indent = "    "
    repl = {"@GEN_PUBLIC@": m.public, "@GEN_SIGNALS@": signals, "@GEN_SLOTS@": slots, "@GEN_PRIVATE@": m.private}
    for marker, lines in repl.items():
        tmpl = tmpl.replace(marker, ("\n" + indent).join(lines) if lines else "")
    if "@GEN_" in tmpl:
        raise TableError("template: unknown marker")
    write(args.header, HEADER_NOTE + tmpl)
    ns = cls.split("::")[:-1]
    src = [HEADER_NOTE, '#include "%s"\n\n#include "veldo_rpc/generatedsupport.h"\n\n' % args.include]
    src += ["namespace %s {\n" % n for n in ns]
    if ns != ["zel", "veldo", "rpc"]:  # there, gen is the namespace itself
        src.append("\nnamespace gen = zel::veldo::rpc::gen;\n\n")
    src.append("\n".join(m.defs))
    src += ["\n"] + ["} // namespace %s\n" % n for n in reversed(ns)]
    write(args.source, "".join(src))


# --- The robot API's worker thread ------------------------------------------------------------

def emit_worker(cat, args):
    """The worker thread's reader lists, latest stores, storing slots, apply passes, reader
    interfaces of the lists no component reads, and its command signals, filled into the
    class template api2/workerthread.h.in."""
    cls = args.cls.split("::")[-1]
    readers, public, signals, slots, private, defs = [], [], [], [], [], []

    def counter(key):
        return "%s_latestStore" % key

    def slot_name(key):
        return "on_json_message_with_data_changed" if key.startswith("json") else "on_%s_changed" % key

    # Reader interfaces and forward declarations, each reader once.
    declared = OrderedDict()
    for wl in cat.worker_lists:
        if wl.reader in declared:
            continue
        declared[wl.reader] = wl
        if not wl.declare:
            readers.append("class %s;" % wl.reader)
            continue
        ops = ["    virtual void %s() = 0;" % i[2] for i in wl.items if i[2]]
        ops += ["    virtual void %s(%s) = 0;" % (i[1], ", ".join(p.decl() for p in i[3])) for i in wl.items]
        topics = ", ".join(i[0] for i in wl.items)
        readers.append("// Reads %s; no component of this system does yet.\nclass %s\n{\npublic:\n"
                       "    virtual ~%s() = default;\n%s\n};\n" % (topics, wl.reader, wl.reader, "\n".join(ops)))

    # Lists, latest stores, storing slots.
    json_routes = []
    for wl in cat.worker_lists:
        private.append("QList<%s *> %sReaders;" % (wl.reader, wl.name))
        owner = None
        for key, store, apply, params in wl.items:
            if apply:
                owner = key
                private.append("quint64 %s = 0;" % counter(key))
            names = ", ".join(p.name for p in params)
            after = wl.after.get(key)
            call = "store(%s, %sReaders, [&](%s *r) { r->%s(%s); }%s);" % (
                counter(owner), wl.name, wl.reader, store, names, (", [&] { %s; }" % after) if after else "")
            if key.startswith("json"):
                json_routes.append((int(key[4:]), call))
                continue
            decl = ", ".join(p.decl() for p in params)
            slots.append("void %s(%s);" % (slot_name(key), decl))
            defs.append("void %s::%s(%s)\n{\n    %s\n}\n" % (cls, slot_name(key), decl, call))
    if json_routes:
        decl = "int topic, const QByteArray &jsonData, const QByteArray &data"
        slots.append("void on_json_message_with_data_changed(%s);" % decl)
        cases = "".join("    case %d:\n        %s\n        break;\n" % (ch, call) for ch, call in json_routes)
        defs.append("// A channel that no list reads is dropped: nothing is stored and no counter moves.\n"
                    "void %s::on_json_message_with_data_changed(%s)\n{\n    switch (topic) {\n%s"
                    "    default:\n        break;\n    }\n}\n" % (cls, decl, cases))

    # The signals and the connections made by run().
    connects = []
    for wl in cat.worker_lists:
        for key, _, _, params in wl.items:
            if not key.startswith("json"):
                connects.append("    connect(client, &Client::%s_changed, this, &%s::%s, Qt::DirectConnection);"
                                % (key, cls, slot_name(key)))
    if json_routes:
        connects.append("    connect(client, &Client::json_message_with_data_changed, this, "
                        "&%s::on_json_message_with_data_changed, Qt::DirectConnection);" % cls)
    for ws in cat.worker_signals:
        signals.append("void %s(%s);" % (ws.name, ", ".join(p.decl() for p in ws.params)))
        connects.append("    connect(this, &%s::%s, client, &Client::%s, Qt::QueuedConnection);" % (cls, ws.name, ws.slot))
    private.append("// Connects the client's topic signals to the storing slots (direct) and the command")
    private.append("// signals to the client's slots (queued). Called by run() in the worker thread.")
    private.append("void connectClient(Client *client);")
    defs.append("void %s::connectClient(Client *client)\n{\n%s\n}\n" % (cls, "\n".join(connects)))

    # The apply passes, in the lists' order.
    passes = []
    for wl in cat.worker_lists:
        for key, _, apply, _ in wl.items:
            if apply:
                passes.append("    applyPass(%s, %sReaders, [](%s *r) { r->%s(); }, storedBy);"
                              % (counter(key), wl.name, wl.reader, apply))
    private.append("// Every apply pass, in order, of the topics last stored among the first `storedBy`")
    private.append("// stores; see processEvents.")
    private.append("void applyPasses(quint64 storedBy);")
    defs.append("void %s::applyPasses(quint64 storedBy)\n{\n%s\n}\n" % (cls, "\n".join(passes)))

    # Registration of the readers of the declared lists: they switch the list's topics.
    for wl in cat.worker_lists:
        if not wl.declare:
            continue
        names = ", ".join('QStringLiteral("%s")' % i[0] for i in wl.items)
        for op, verb in (("add", "addReader"), ("remove", "removeReader")):
            public.append("void %s%sReader(%s *reader);" % (op, wl.cap, wl.reader))
            defs.append("void %s::%s%sReader(%s *reader)\n{\n    %s(%sReaders, reader, {{%s}, {}});\n}\n"
                        % (cls, op, wl.cap, wl.reader, verb, wl.name, names))

    with open(args.template, encoding="utf-8") as f:
        tmpl = f.read()
    indent = "    "
    repl = {"@GEN_READERS@": ("\n", readers), "@GEN_PUBLIC@": ("\n" + indent, public),
            "@GEN_SIGNALS@": ("\n" + indent, signals), "@GEN_SLOTS@": ("\n" + indent, slots),
            "@GEN_PRIVATE@": ("\n" + indent, private)}
    for marker, (sep, lines) in repl.items():
        tmpl = tmpl.replace(marker, sep.join(lines))
    if "@GEN_" in tmpl:
        raise TableError("template: unknown marker")
    write(args.header, HEADER_NOTE + tmpl)
    ns = args.cls.split("::")[:-1]
    src = [HEADER_NOTE, '#include "%s"\n\n' % args.include, '#include "api2/client.h"\n']
    src += ['#include "%s"\n' % h for h in cat.worker_includes]
    src.append("\n")
    src += ["namespace %s {\n" % n for n in ns]
    src.append("\n" + "\n".join(defs))
    src += ["\n"] + ["} // namespace %s\n" % n for n in reversed(ns)]
    write(args.source, "".join(src))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--table", required=True)
    sub = ap.add_subparsers(dest="pass_", required=True)
    p = sub.add_parser("records")
    p.add_argument("--header", required=True)
    p.add_argument("--source", required=True)
    p = sub.add_parser("catalogue")
    p.add_argument("--header", required=True)
    p.add_argument("--source", required=True)
    p = sub.add_parser("members")
    p.add_argument("--class", dest="cls", required=True, help="full class name")
    p.add_argument("--template", required=True)
    p.add_argument("--header", required=True)
    p.add_argument("--include", required=True, help="how the source includes the header")
    p.add_argument("--source", required=True)
    p.add_argument("--topics", default="all", help="all, listenable, or short names separated by commas")
    p.add_argument("--parts", default="listen,enable,publish", help="listen, enable, publish")
    p.add_argument("--side", default="client", choices=("client", "server", "worker"),
                   help="whose columns of the table: the catalogue client's, the server's, or the robot API's worker thread")
    p.add_argument("--exclude", default="", help="short names to leave out, separated by commas")
    sub.add_parser("check")
    args = ap.parse_args(argv)
    try:
        cat = read_table(args.table)
        if args.pass_ == "records":
            emit_records(cat, args.header, args.source)
        elif args.pass_ == "catalogue":
            emit_catalogue(cat, args.header, args.source)
        elif args.pass_ == "members" and args.side == "worker":
            emit_worker(cat, args)
        elif args.pass_ == "members":
            emit_members(cat, args)
    except TableError as e:
        print("gen_catalogue: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
