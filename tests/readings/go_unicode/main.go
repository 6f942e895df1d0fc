// Asks Go itself how it reads a host that is not ASCII, as golang.org/x/net/http/httpproxy does:
// idna.Lookup.ToASCII where the text holds a byte past ASCII (its idnaASCII()), and
// strings.ToLower. Built, as the oracle is, from the copies the Go installation vendors.
//
//	go_unicode convert   for each line of standard input: the ToASCII form, or ERROR where
//	                     Lookup refuses the text, then a tab and strings.ToLower of the line
//	go_unicode table     what the Go reading's tables hold, one code point per line (below),
//	                     observed through the package's own calls only
//
// The table's lines, for every code point Lookup does not refuse ("HEX" in hexadecimal):
//
//	HEX V <bidi> <rtl> <mark> <virama> <join> <ccc> <nfd>   kept as it is
//	HEX M <rtl> <to>                                        replaced by <to> (HEX,HEX...)
//	HEX I <rtl>                                             left out
//	HEX L <to>                                              strings.ToLower's (any code point)
//	HEX C <first> <second>                                  NFC composes <first> <second> to HEX
//
// <bidi> is the class bidi.LookupRune gives; <rtl> 1 where the code point makes ToASCII apply
// the bidi rule; <mark> 1 where no label may start with it; <virama> 1 where a joiner may follow
// it; <join> the joining type that the joiner rule reads (L, D, T, or U for any other); <ccc> the
// canonical combining class; <nfd> its canonical decomposition (HEX,HEX...), or "-".
package main

import (
	"bufio"
	"fmt"
	"os"
	"strings"
	"unicode"

	"golang.org/x/net/idna"
	"golang.org/x/text/unicode/bidi"
	"golang.org/x/text/unicode/norm"
)

const (
	zwnj   = "\u200c"
	zwj    = "\u200d"
	virama = "\u094d" // DEVANAGARI SIGN VIRAMA: a joiner may follow it
	beh    = "\u0628" // ARABIC LETTER BEH: dual-joining
)

// Lookup without the bidi rule: the mapping and the label rules alone.
var labels = idna.New(idna.MapForLookup(), idna.Transitional(false))

func accepted(s string) bool {
	_, err := labels.ToUnicode(s)
	return err == nil
}

func hexes(s string) string {
	var parts []string
	for _, r := range s {
		parts = append(parts, fmt.Sprintf("%04X", r))
	}
	return strings.Join(parts, ",")
}

var classNames = map[bidi.Class]string{
	bidi.L: "L", bidi.R: "R", bidi.EN: "EN", bidi.ES: "ES", bidi.ET: "ET", bidi.AN: "AN",
	bidi.CS: "CS", bidi.B: "B", bidi.S: "S", bidi.WS: "WS", bidi.ON: "ON", bidi.BN: "BN",
	bidi.NSM: "NSM", bidi.AL: "AL",
}

func className(r rune) string {
	properties, _ := bidi.LookupRune(r)
	if name, ok := classNames[properties.Class()]; ok {
		return name
	}
	return "X"
}

// The joining type as the joiner rule tells it apart, from which of three labels it accepts.
func joinType(s string, isVirama bool) string {
	if isVirama {
		// A virama lets a joiner follow whatever its own type; what precedes a non-joiner tells.
		afterAlone := accepted(beh + zwnj + s)
		afterThenBeh := accepted(beh + zwnj + s + beh)
		switch {
		case afterAlone:
			return "U"
		case afterThenBeh:
			return "T"
		default:
			return "L"
		}
	}
	joinsLeft := accepted("0" + s + zwnj + "0")
	joinsRight := accepted(beh + zwnj + s)
	transparent := accepted(beh + s + zwnj + beh)
	switch {
	case joinsLeft && joinsRight:
		return "D"
	case joinsLeft:
		return "L"
	case transparent:
		return "T"
	default:
		return "U"
	}
}

func table(output *bufio.Writer) {
	var composites []rune
	for r := rune(0); r <= unicode.MaxRune; r++ {
		if 0xD800 <= r && r < 0xE000 {
			continue
		}
		s := string(r)
		if norm.NFD.String(s) != s {
			composites = append(composites, r)
		}
		if lower := unicode.ToLower(r); lower != r {
			fmt.Fprintf(output, "%04X L %04X\n", r, lower)
		}
		prefix := "0"
		if s == zwj || s == zwnj {
			prefix = "0" + virama
		}
		mapped, err := labels.ToUnicode(prefix + s + "0")
		if err != nil {
			continue
		}
		to := mapped[len(prefix) : len(mapped)-1]
		rtl := 0
		if _, err := idna.Lookup.ToASCII("1." + prefix + s + "0"); err != nil {
			rtl = 1
		}
		switch {
		case to == "":
			fmt.Fprintf(output, "%04X I %d\n", r, rtl)
		case to != s:
			fmt.Fprintf(output, "%04X M %d %s\n", r, rtl, hexes(to))
		default:
			mark, isVirama, join := 0, 0, "U"
			if s != zwj && s != zwnj && s != "-" && s != "." {
				if !accepted(s + "0") {
					mark = 1
				}
				if accepted("0" + s + zwj + "0") {
					isVirama = 1
				}
				join = joinType(s, isVirama == 1)
			}
			decomposed := norm.NFD.String(s)
			nfd := "-"
			if decomposed != s {
				nfd = hexes(decomposed)
			}
			fmt.Fprintf(output, "%04X V %s %d %d %d %s %d %s\n", r, className(r), rtl, mark,
				isVirama, join, norm.NFC.PropertiesString(s).CCC(), nfd)
		}
	}
	// The pair each composite is composed from: a code point of its decomposition that NFC puts
	// back onto the rest, where the two decompose in the composite's order.
	for _, c := range composites {
		if 0xAC00 <= c && c <= 0xD7A3 {
			continue // Hangul syllables compose by arithmetic
		}
		points := []rune(norm.NFD.String(string(c)))
		var found []string
		for i := range points {
			rest := string(append(append([]rune{}, points[:i]...), points[i+1:]...))
			first := []rune(norm.NFC.String(rest))
			pair := string(first) + string(points[i])
			if len(first) == 1 && norm.NFD.String(pair) == norm.NFD.String(string(c)) &&
				norm.NFD.String(string(first))+string(points[i]) == norm.NFD.String(string(c)) &&
				norm.NFC.String(pair) == string(c) {
				found = append(found, fmt.Sprintf("%04X C %04X %04X", c, first[0], points[i]))
			}
		}
		if len(found) == 0 {
			continue // a decomposition NFC never composes back
		}
		if len(found) > 1 {
			fmt.Fprintf(os.Stderr, "%04X composes from more than one pair: %v\n", c, found)
			os.Exit(1)
		}
		fmt.Fprintln(output, found[0])
	}
}

func main() {
	output := bufio.NewWriter(os.Stdout)
	defer output.Flush()
	if len(os.Args) == 2 && os.Args[1] == "table" {
		table(output)
		return
	}
	if len(os.Args) != 2 || os.Args[1] != "convert" {
		fmt.Fprintln(os.Stderr, "usage: go_unicode convert|table")
		os.Exit(2)
	}
	input := bufio.NewScanner(os.Stdin)
	input.Buffer(make([]byte, 1<<20), 1<<20)
	for input.Scan() {
		line := input.Text()
		converted, err := idna.Lookup.ToASCII(line)
		if err != nil {
			converted = "ERROR"
		}
		fmt.Fprintf(output, "%s\t%s\n", converted, strings.ToLower(line))
	}
}
