"""The X server's screen-saver state, read through the MIT-SCREEN-SAVER extension (libXss)."""

import ctypes
import ctypes.util

ON = 1  # ScreenSaverOn: the screen is blanked


class _Info(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]


class ScreenSaver:
    """A connection to the display named by DISPLAY."""

    def __init__(self):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self._xss = ctypes.CDLL(ctypes.util.find_library("Xss"))
        self._xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Info)]
        self._xext.DPMSQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int)]
        self._xext.DPMSInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ushort),
                                        ctypes.POINTER(ctypes.c_ubyte)]
        self._display = self._x.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("no X display")

    def blanked(self):
        info = _Info()
        if not self._xss.XScreenSaverQueryInfo(self._display, self._x.XDefaultRootWindow(self._display),
                                               ctypes.byref(info)):
            raise RuntimeError("the X server has no MIT-SCREEN-SAVER extension")
        return info.state == ON

    def dpms_enabled(self):
        """True or False when the server has DPMS, None when it has not."""
        event, error = ctypes.c_int(), ctypes.c_int()
        if not self._xext.DPMSQueryExtension(self._display, ctypes.byref(event), ctypes.byref(error)):
            return None
        level, enabled = ctypes.c_ushort(), ctypes.c_ubyte()
        self._xext.DPMSInfo(self._display, ctypes.byref(level), ctypes.byref(enabled))
        return bool(enabled.value)
