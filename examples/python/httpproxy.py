"""httpproxy's answers in Python, through its C interface (ctypes, the standard library alone).

    selector = Selector.composite(Selector.override(), Selector.system())
    for proxy in selector.select("https://example.com/"):   # Proxy(host, port, ...), None: DIRECT
        ...

Run with URLs, it prints what `httpproxy URL...` prints: each URL, a tab and its answer. The
library is libhttpproxy.so.1, or the file that HTTPPROXY_LIBRARY names.
"""
import collections, ctypes, os, sys

_lib = ctypes.CDLL(os.environ.get("HTTPPROXY_LIBRARY", "libhttpproxy.so.1"))
_LOOKUP = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p)
_P, _S, _I = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t
for name, result, arguments in [
        ("status_text", _S, [ctypes.c_int]), ("select", ctypes.c_int, [_P, _S, ctypes.POINTER(_P)]),
        ("selector_free", None, [_P]), ("list_free", None, [_P]), ("free", None, [_P]),
        ("list_size", _I, [_P]), ("list_is_direct", ctypes.c_int, [_P, _I]),
        ("list_host", _S, [_P, _I]), ("list_port", ctypes.c_uint, [_P, _I]),
        ("list_username", _S, [_P, _I]), ("list_password", _S, [_P, _I]),
        ("list_text", _P, [_P]), ("mask_user_info", _P, [_S])]:
    getattr(_lib, "httpproxy_" + name).restype = result
    getattr(_lib, "httpproxy_" + name).argtypes = arguments

Proxy = collections.namedtuple("Proxy", "host port username password")
_str = lambda value: None if value is None else value.decode("utf-8", "surrogateescape")
_bytes = lambda text: text.encode("utf-8", "surrogateescape")  # as sys.argv decoded it


def _check(status):
    if status != 0:
        raise OSError(status, _lib.httpproxy_status_text(status).decode())


def _text(pointer):  # a text of the library, freed once copied
    if not pointer:
        raise MemoryError()
    try:
        return _str(ctypes.string_at(pointer))
    finally:
        _lib.httpproxy_free(pointer)


class Selector:
    def __init__(self, factory, *arguments):
        self._handle = _P()
        _check(factory(*arguments, ctypes.byref(self._handle)))

    def __del__(self):
        _lib.httpproxy_selector_free(self._handle)

    system = classmethod(lambda cls, reading=None: cls(_lib.httpproxy_system_selector_new,
                                                        reading and reading.encode()))
    proxy = classmethod(lambda cls, spec: cls(_lib.httpproxy_this_proxy_selector_new, spec.encode()))

    @classmethod
    def override(cls, lookup=os.environ.get):  # QX_PROXY_*, asked now, four times
        kept = []  # the values, alive until the factory has copied them
        def ask(_context, name):
            value = lookup(name.decode())
            kept.append(value and ctypes.create_string_buffer(value.encode()))
            return kept[-1] and ctypes.addressof(kept[-1])
        return cls(_lib.httpproxy_override_selector_new, _LOOKUP(ask), None)

    @classmethod
    def composite(cls, *children):  # holds its children itself
        return cls(_lib.httpproxy_composite_selector_new,
                   (_P * len(children))(*(child._handle for child in children)), len(children))

    def _answer(self, url, read):
        answer = _P()
        _check(_lib.httpproxy_select(self._handle, _bytes(url), ctypes.byref(answer)))
        try:
            return read(answer)
        finally:
            _lib.httpproxy_list_free(answer)

    def select(self, url):
        entry = lambda a, i: None if _lib.httpproxy_list_is_direct(a, i) else Proxy(
            _str(_lib.httpproxy_list_host(a, i)), _lib.httpproxy_list_port(a, i),
            _str(_lib.httpproxy_list_username(a, i)), _str(_lib.httpproxy_list_password(a, i)))
        return self._answer(url, lambda a: [entry(a, i) for i in range(_lib.httpproxy_list_size(a))])

    def text(self, url):  # "PROXY host:port; DIRECT", no password
        return self._answer(url, lambda answer: _text(_lib.httpproxy_list_text(answer)))


if __name__ == "__main__":
    selector = Selector.composite(Selector.override(), Selector.system())
    for url in sys.argv[1:]:
        print(_text(_lib.httpproxy_mask_user_info(_bytes(url))) + "\t" + selector.text(url))
