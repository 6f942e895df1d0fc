// Asks Go itself what it would do: for each case on standard input (a URL, a tab, then the
// case's whole environment as tab-separated NAME=value entries), the environment is set to
// exactly that, and golang.org/x/net/http/httpproxy's FromEnvironment().ProxyFunc() is asked
// for the URL as net/url parses it; the copy of httpproxy built in is the one the Go installation
// vendors, which is what its net/http calls. One line per case on standard output, in the shape of the
// httpproxy library's answers:
//   NONE                     Go refuses the request (net/url refuses the URL, among others),
//                            or would use a proxy that the library
//                            cannot speak to (https, socks5, another scheme, no usable port)
//   DIRECT                   Go connects directly
//   PROXY host:port[ user:password]   the tool connects through the proxy alone
// A missing port is net/http's default for the proxy's scheme.
package main

import (
	"bufio"
	"bytes"
	"fmt"
	"net"
	"net/url"
	"os"
	"strconv"
	"strings"

	"golang.org/x/net/http/httpproxy"
	"golang.org/x/net/idna"
)

var defaultPorts = map[string]string{"http": "80", "https": "443", "socks5": "1080"}

func answer(rawURL string) string {
	request, err := url.Parse(rawURL)
	if err != nil {
		return "NONE"
	}
	proxy, err := httpproxy.FromEnvironment().ProxyFunc()(request)
	if err != nil {
		return "NONE"
	}
	if proxy == nil {
		return "DIRECT"
	}
	port := proxy.Port()
	if port == "" {
		port = defaultPorts[proxy.Scheme]
	}
	number, err := strconv.Atoi(port)
	if proxy.Scheme != "http" || proxy.Hostname() == "" || err != nil || number > 65535 {
		return "NONE"
	}
	// The host net/http dials (canonicalAddr): a name outside ASCII as IDNA writes it where it
	// can, and in brackets only where JoinHostPort's result is an IPv6 address.
	host := proxy.Hostname()
	if strings.IndexFunc(host, func(r rune) bool { return r >= 0x80 }) >= 0 {
		if ascii, err := idna.Lookup.ToASCII(host); err == nil {
			host = ascii
		}
	}
	if address := net.ParseIP(host); address != nil && strings.Contains(host, ":") {
		host = "[" + host + "]"
	}
	text := "PROXY " + host + ":" + strconv.Itoa(number)
	if proxy.User != nil {
		password, _ := proxy.User.Password()
		text += " " + proxy.User.Username() + ":" + password
	}
	return text
}

func main() {
	input := bufio.NewScanner(os.Stdin)
	input.Buffer(make([]byte, 1<<20), 1<<20)
	// Lines end at '\n' alone: a value may end in '\r', which bufio.ScanLines would drop.
	input.Split(func(data []byte, atEOF bool) (int, []byte, error) {
		if i := bytes.IndexByte(data, '\n'); i >= 0 {
			return i + 1, data[:i], nil
		}
		if atEOF && len(data) > 0 {
			return len(data), data, nil
		}
		return 0, nil, nil
	})
	output := bufio.NewWriter(os.Stdout)
	defer output.Flush()
	for input.Scan() {
		fields := strings.Split(input.Text(), "\t")
		os.Clearenv()
		for _, entry := range fields[1:] {
			if name, value, found := strings.Cut(entry, "="); found {
				os.Setenv(name, value)
			}
		}
		fmt.Fprintln(output, answer(fields[0]))
	}
}
