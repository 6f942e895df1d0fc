// httpproxy's answers in Go, through its C interface: run with URLs, it prints what
// `httpproxy URL...` prints, each URL, a tab and its answer.
//
// It builds with cgo against the installed library (or CGO_CFLAGS and CGO_LDFLAGS naming a build
// tree's include/ and library).
package main

/*
#cgo LDFLAGS: -lhttpproxy
#include <stdlib.h>
#include <httpproxy/httpproxy.h>

// The override variables from the process environment; NULL is unset.
static const char *lookup(void *context, const char *name) { (void)context; return getenv(name); }
static httpproxy_status override_selector_new(httpproxy_selector **out) {
	return httpproxy_override_selector_new(lookup, NULL, out);
}
*/
import "C"

import (
	"fmt"
	"os"
	"unsafe"
)

func check(status C.httpproxy_status) {
	if status != C.HTTPPROXY_OK {
		fmt.Fprintln(os.Stderr, "httpproxy:", C.GoString(C.httpproxy_status_text(status)))
		os.Exit(1)
	}
}

// goText copies a text of the library and frees it.
func goText(text *C.char) string {
	defer C.httpproxy_free(unsafe.Pointer(text))
	return C.GoString(text)
}

func main() {
	// The command's selector: the override variables, then the system's.
	var children [2]*C.httpproxy_selector
	check(C.override_selector_new(&children[0]))
	check(C.httpproxy_system_selector_new(nil, &children[1]))
	var selector *C.httpproxy_selector
	check(C.httpproxy_composite_selector_new(&children[0], 2, &selector))
	C.httpproxy_selector_free(children[0]) // the composite holds its own references
	C.httpproxy_selector_free(children[1])
	defer C.httpproxy_selector_free(selector)

	for _, url := range os.Args[1:] {
		curl := C.CString(url)
		var answer *C.httpproxy_list
		check(C.httpproxy_select(selector, curl, &answer))
		fmt.Printf("%s\t%s\n", goText(C.httpproxy_mask_user_info(curl)),
			goText(C.httpproxy_list_text(answer)))
		C.httpproxy_list_free(answer)
		C.free(unsafe.Pointer(curl))
	}
}
