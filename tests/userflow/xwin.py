"""The X display read from outside, through libX11 (ctypes): the windows, their titles and stacking,
the active window, a _NET_WM_PING round trip and the clipboard. Input goes through xdotool."""

import ctypes
import ctypes.util
import select
import subprocess
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                    ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XCreateSimpleWindow.restype = ctypes.c_ulong
_x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_x11.XConvertSelection.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                   ctypes.c_ulong]
_x11.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
_x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
    [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong)]
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]

# A window that goes away between a list and a read is no error of the suite's.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x11.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))

PROPERTY_NOTIFY = 28
CLIENT_MESSAGE = 33
SELECTION_NOTIFY = 31
PROPERTY_NOTIFY = 28
PROPERTY_CHANGE = 1 << 22
# Qt sends its ping answers to the root window with StructureNotify | SubstructureRedirect.
STRUCTURE_NOTIFY = 1 << 17
PROPERTY_CHANGE = 1 << 22
SUBSTRUCTURE_NOTIFY, SUBSTRUCTURE_REDIRECT = 1 << 19, 1 << 20
ANY_PROPERTY_TYPE = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _SelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("selection", _SelectionEvent),
                ("property", _PropertyEvent), ("pad", ctypes.c_long * 24)]


class Window:
    """What a top-level window shows outside: its id, title, process, type and state."""

    def __init__(self, wid, title, pid, types, states, owner):
        self.wid, self.title, self.pid, self.types, self.states = wid, title, pid, types, states
        self.owner = owner  # the window it stands for (WM_TRANSIENT_FOR), else None

    @property
    def is_box(self):
        """A modal window: a message box, a question or a chooser (the forms are not modal)."""
        return "_NET_WM_STATE_MODAL" in self.states

    def __repr__(self):
        return f"{self.title!r}#{self.wid:x}"


class Display:
    def __init__(self, name):
        self.name = name
        self.dpy = _x11.XOpenDisplay(name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {name}")
        self.root = _x11.XDefaultRootWindow(self.dpy)
        _x11.XSelectInput(self.dpy, self.root, STRUCTURE_NOTIFY)
        self.own = _x11.XCreateSimpleWindow(self.dpy, self.root, 0, 0, 1, 1, 0, 0, 0)
        self._atoms, self._names = {}, {}
        self.watched = set()
        self.title_changes = 0  # of the watched windows, counted as their events come in

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = _x11.XInternAtom(self.dpy, name.encode(), 0)
            self._names[self._atoms[name]] = name
        return self._atoms[name]

    def atom_name(self, atom):
        if atom not in self._names:
            _x11.XGetAtomName.restype = ctypes.c_void_p
            _x11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
            p = _x11.XGetAtomName(self.dpy, atom)
            self._names[atom] = ctypes.string_at(p).decode() if p else ""
            if p:
                _x11.XFree(p)
        return self._names[atom]

    def _property(self, wid, name, kind=ANY_PROPERTY_TYPE, delete=False):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = _x11.XGetWindowProperty(self.dpy, wid, self.atom(name), 0, 1 << 20, int(delete), kind,
                                         ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(count),
                                         ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None, 0
        try:
            if fmt.value == 8:
                return ctypes.string_at(data.value, count.value), 8
            if fmt.value == 32:
                return list((ctypes.c_ulong * count.value).from_address(data.value)), 32
            return None, 0
        finally:
            _x11.XFree(data)

    def ids(self, wid, name):
        value, fmt = self._property(wid, name)
        return value if fmt == 32 else []

    def text(self, wid, name="_NET_WM_NAME"):
        value, fmt = self._property(wid, name)
        return value.decode("utf-8", "replace") if fmt == 8 else ""

    def windows(self):
        """The managed top-level windows, bottom to top."""
        result = []
        for wid in self.ids(self.root, "_NET_CLIENT_LIST_STACKING"):
            pid = self.ids(wid, "_NET_WM_PID")
            result.append(Window(wid, self.text(wid) or self.text(wid, "WM_NAME"), pid[0] if pid else 0,
                                 {self.atom_name(a) for a in self.ids(wid, "_NET_WM_WINDOW_TYPE")},
                                 {self.atom_name(a) for a in self.ids(wid, "_NET_WM_STATE")},
                                 (self.ids(wid, "WM_TRANSIENT_FOR") or [None])[0]))
        return result

    def active(self):
        ids = self.ids(self.root, "_NET_ACTIVE_WINDOW")
        return ids[0] if ids and ids[0] else None

    def geometry(self, wid):
        """The window's rectangle on the screen (x, y, width, height)."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, b, d = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not _x11.XGetGeometry(self.dpy, wid, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                 ctypes.byref(w), ctypes.byref(h), ctypes.byref(b), ctypes.byref(d)):
            return None
        child = ctypes.c_ulong()
        _x11.XTranslateCoordinates(self.dpy, wid, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(child))
        return x.value, y.value, w.value, h.value

    def watch_titles(self, wids):
        """Counts from now on the title changes of these windows (in title_changes)."""
        for wid in set(wids) - self.watched:
            _x11.XSelectInput(self.dpy, wid, PROPERTY_CHANGE)
            self.watched.add(wid)
        self.pump()

    def pump(self):
        """Handles the events that came in (counts the title changes)."""
        self._next_event(0, lambda e: False)

    def _next_event(self, deadline, accept):
        event = _Event()
        fd = _x11.XConnectionNumber(self.dpy)
        names = (self.atom("_NET_WM_NAME"), self.atom("WM_NAME"))
        while True:
            while _x11.XPending(self.dpy):
                _x11.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type == PROPERTY_NOTIFY and event.property.atom in names:
                    self.title_changes += 1
                if accept(event):
                    return event
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([fd], [], [], min(left, 0.05))

    def ping(self, wid, timeout=2.0):
        """True when the window's client answers a _NET_WM_PING within timeout seconds."""
        stamp = int(time.monotonic() * 1000) & 0x7FFFFFFF
        event = _Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = wid
        event.client.message_type = self.atom("WM_PROTOCOLS")
        event.client.format = 32
        event.client.data[0] = self.atom("_NET_WM_PING")
        event.client.data[1] = stamp
        event.client.data[2] = wid
        _x11.XSendEvent(self.dpy, wid, 0, 0, ctypes.byref(event))
        _x11.XFlush(self.dpy)
        ping = self.atom("_NET_WM_PING")
        protocols = self.atom("WM_PROTOCOLS")

        def answer(e):
            return (e.type == CLIENT_MESSAGE and e.client.message_type == protocols and
                    e.client.data[0] == ping and e.client.data[1] == stamp)
        return self._next_event(time.monotonic() + timeout, answer) is not None

    def wm_sync(self, timeout=5.0):
        """Waits until the window manager has handled what came before (the windows mapped so far managed):
        it answers a frame extents request, made after them, on a window of ours. False on no answer."""
        extents = self.atom("_NET_FRAME_EXTENTS")
        _x11.XSelectInput(self.dpy, self.own, PROPERTY_CHANGE)
        _x11.XDeleteProperty(self.dpy, self.own, extents)
        event = _Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = self.own
        event.client.message_type = self.atom("_NET_REQUEST_FRAME_EXTENTS")
        event.client.format = 32
        _x11.XSendEvent(self.dpy, self.root, 0, SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT, ctypes.byref(event))
        _x11.XFlush(self.dpy)

        def answer(e):
            return e.type == PROPERTY_NOTIFY and e.property.window == self.own and e.property.atom == extents
        return self._next_event(time.monotonic() + timeout, answer) is not None

    def clipboard(self, timeout=2.0):
        """The clipboard's text (None when nobody owns it or it does not answer)."""
        prop = self.atom("OV_USERFLOW_CLIP")
        _x11.XDeleteProperty(self.dpy, self.own, prop)
        _x11.XConvertSelection(self.dpy, self.atom("CLIPBOARD"), self.atom("UTF8_STRING"), prop, self.own, 0)
        _x11.XFlush(self.dpy)
        event = self._next_event(time.monotonic() + timeout, lambda e: e.type == SELECTION_NOTIFY)
        if event is None or event.selection.property == 0:
            return None
        value, fmt = self._property(self.own, "OV_USERFLOW_CLIP", delete=True)
        return value.decode("utf-8", "replace") if fmt == 8 else None

    def map_keys(self, pairs):
        """Puts keysyms (lower, upper) on keycodes that have none, so xdotool types them without
        changing the keyboard mapping at each character."""
        low, high = ctypes.c_int(), ctypes.c_int()
        _x11.XDisplayKeycodes(self.dpy, ctypes.byref(low), ctypes.byref(high))
        count, per = high.value - low.value + 1, ctypes.c_int()
        _x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        _x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_int)]
        syms = _x11.XGetKeyboardMapping(self.dpy, low.value, count, ctypes.byref(per))
        free = [low.value + i for i in range(count) if not any(syms[i * per.value + j] for j in range(per.value))]
        _x11.XFree(syms)
        _x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        for code, (lower, upper) in zip(reversed(free), pairs):
            _x11.XChangeKeyboardMapping(self.dpy, code, 2, (ctypes.c_ulong * 2)(lower, upper), 1)
        _x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _x11.XSync(self.dpy, 0)

    def clear_clipboard(self):
        _x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        _x11.XSetSelectionOwner(self.dpy, self.atom("CLIPBOARD"), 0, 0)
        _x11.XFlush(self.dpy)


class Input:
    """Keys and clicks through XTest, as xdotool sends them."""

    def __init__(self, display, log):
        self.env = {"DISPLAY": display, "PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
        self.log = log

    def _run(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def key(self, *keys):
        self.log(f"key {' '.join(keys)}")
        self._run("key", "--delay", "40", *keys)

    def type(self, text):
        self.log(f"type {text!r}")
        self._run("type", "--delay", "40", "--", text)

    def paste(self, text):
        """The text put on the clipboard, as another program's copy would, and pasted with Ctrl+V."""
        self.log(f"paste {text!r}")
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        self.key("ctrl+v")

    def click(self, x, y, button=1, repeat=1):
        self.log(f"click {x},{y} button {button} x{repeat}")
        self._run("mousemove", "--sync", str(x), str(y), "click", "--repeat", str(repeat), str(button))

    def drag(self, x, y, to_x, to_y):
        self.log(f"drag {x},{y} to {to_x},{to_y}")
        self._run("mousemove", "--sync", str(x), str(y), "mousedown", "1", "mousemove", "--sync", str(to_x),
                  str(to_y), "mouseup", "1")
