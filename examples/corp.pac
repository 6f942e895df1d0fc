// A corporate proxy auto-config script, the one docs/pac.md runs: plain host names, the intranet
// and its private addresses go direct; the rest goes through the corporate proxy, then its backup,
// then direct. It looks no name up, so it answers the same with --pac-no-dns.
function FindProxyForURL(url, host) {
  if (isPlainHostName(host) || dnsDomainIs(host, ".intra.corp.example")) return "DIRECT";
  if (/^[0-9.]+$/.test(host) && isInNet(host, "10.0.0.0", "255.0.0.0")) return "DIRECT";
  return "PROXY proxy.corp.example:3128; PROXY backup.corp.example; DIRECT";
}
