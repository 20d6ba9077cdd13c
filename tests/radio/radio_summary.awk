# The figures of many transfers over the radio links, per link, noise level and mode, from the
# lines of radio_transfer.sh: shared by the radio-link test and bench/radio_links.sh.
#
# Usage: awk -f radio_summary.awk [-v format=fields] RESULTS
# Prints a table, or with format=fields one line of fields NAME=VALUE per link, level and mode:
#   runs       transfers
#   one_pass   percent restored by the first decode
#   requests   transfers whose first decode wrote a request file
#   answered   percent of those requests that the originator answered (status 0)
#   round      percent restored by the first decode or after one round of request and correction
#   wrong      decodes that ended with status 0 and wrong bytes: a fault
#   cer        character errors per character (modem links), "-" on ax25
#   lead       percent of the messages that arrived with characters before their first
#   loss       percent of the frames lost (ax25), "-" on the modem links
#   exits      the exit statuses of the first decode, STATUS:COUNT joined by ","

function field(name,    i, n) {
  for (i = 1; i <= NF; ++i) {
    n = index($i, "=")
    if (substr($i, 1, n - 1) == name) return substr($i, n + 1)
  }
  return ""
}

function percent(part, whole) { return whole ? sprintf("%.1f", 100 * part / whole) : "-" }

/^link=/ {
  key = field("link") " " field("snr") " " field("mode")
  if (!(key in runs)) order[++keys] = key
  ++runs[key]
  one_pass[key] += field("first_ok")
  requests[key] += field("request")
  if (field("answered") == "0") ++answered[key]
  if (field("first_ok") == 1 || field("second_ok") == 1) ++round[key]
  wrong[key] += field("wrong")
  messages[key] += field("messages")
  sent[key] += field("sent")
  errors[key] += field("errors")
  lead[key] += field("lead")
  frames[key] += field("frames")
  lost[key] += field("lost")
  ++exits[key, field("first")]
  if (!((key, field("first")) in seen)) {
    seen[key, field("first")] = 1
    statuses[key] = statuses[key] (statuses[key] == "" ? "" : " ") field("first")
  }
}

END {
  if (format != "fields") {
    printf "%-10s %6s %-6s %5s %9s %9s %9s %10s %6s %9s %7s %7s  %s\n", "link", "snr dB", "mode",
           "runs", "one pass", "requests", "answered", "one round", "wrong", "CER", "lead", "loss",
           "first exits"
  }
  for (k = 1; k <= keys; ++k) {
    key = order[k]
    split(key, parts, " ")
    cer = sent[key] ? sprintf("%.2e", errors[key] / sent[key]) : "-"
    loss = frames[key] ? percent(lost[key], frames[key]) : "-"
    n = split(statuses[key], list, " ")
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && list[j - 1] + 0 > list[j] + 0; --j) {
        t = list[j]; list[j] = list[j - 1]; list[j - 1] = t
      }
    exit_counts = ""
    for (i = 1; i <= n; ++i)
      exit_counts = exit_counts (i > 1 ? "," : "") list[i] ":" exits[key, list[i]]
    if (format == "fields") {
      printf "link=%s snr=%s mode=%s runs=%d one_pass=%s requests=%d answered=%s round=%s" \
             " wrong=%d cer=%s lead=%s loss=%s exits=%s\n", parts[1], parts[2], parts[3],
             runs[key], percent(one_pass[key], runs[key]), requests[key],
             percent(answered[key], requests[key]), percent(round[key], runs[key]), wrong[key],
             cer, sent[key] ? percent(lead[key], messages[key]) : "-", loss, exit_counts
    } else {
      printf "%-10s %6s %-6s %5d %8s%% %9d %8s%% %9s%% %6d %9s %6s%% %6s%%  %s\n", parts[1],
             parts[2], parts[3], runs[key], percent(one_pass[key], runs[key]), requests[key],
             percent(answered[key], requests[key]), percent(round[key], runs[key]), wrong[key],
             cer, sent[key] ? percent(lead[key], messages[key]) : "-", loss, exit_counts
    }
  }
}
