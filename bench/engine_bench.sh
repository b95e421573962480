#!/usr/bin/env bash
# The run engine against the command-line pipelines users would write instead, measured side by
# side in one run on generated fixtures in a temporary folder. Run by hand after scripts/build:
#
#   bench/engine_bench.sh [SECTION...]     sections: mp3 m4a short cpu copy scan memory (all)
#
# VORLIND_CLI names the program measured (default build/vorlind-cli); BASELINE_CLI, when set,
# names a second build (its plugins/ beside it) measured in the same run, for before/after.
# Figures and targets are in bench/README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${VORLIND_CLI:-$root/build/vorlind-cli}
baseline=${BASELINE_CLI:-}
sections=("$@")
((${#sections[@]})) || sections=(mp3 m4a short cpu copy scan memory)
for tool in ffmpeg lame python3 find shuf; do
  command -v "$tool" >/dev/null || { echo "engine_bench: $tool is missing" >&2; exit 1; }
done
[[ -x $cli ]] || { echo "engine_bench: build $cli first (scripts/build)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlind-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
lame_args=(-V 5 --vbr-new -B 320)  # the MP3 "Normal" preset
aac_rate=96k                       # faac -q 75 (M4A "Normal"): 75 x 640 bit/s per channel, stereo

# measure NAME COMMAND...: wall and CPU seconds (user+sys of the command and every child it
# waited for), the largest resident size among them, and the context switches.
cat >"$work/measure.py" <<'EOF'
import os, resource, subprocess, sys, time
name, cmd = sys.argv[1], sys.argv[2:]
best = None
# Short commands run BEST times and keep the quickest: the machine is shared.
for _ in range(int(os.environ.get("BEST", "1"))):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    code = subprocess.call(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    switches = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw)
    if best is None or wall < best[0]:
        best = (wall, cpu, switches, code)
wall, cpu, switches, code = best
print(f"{name} {wall:.3f} {cpu:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss} {switches} {code}")
EOF
# peak NAME COMMAND...: the peak resident size of the command itself (from the kernel when it
# ends) and of its largest child (its VmHWM sampled every 50 ms), in kB.
cat >"$work/peak.py" <<'EOF'
import os, subprocess, sys, time
name, cmd = sys.argv[1], sys.argv[2:]
def hwm(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmHWM:"): return int(line.split()[1])
    except OSError: pass
    return 0
def children(pid):
    try:
        out = []
        for task in os.listdir(f"/proc/{pid}/task"):
            out += open(f"/proc/{pid}/task/{task}/children").read().split()
        return [int(c) for c in out]
    except OSError: return []
proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
own = child = 0
while True:
    pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
    if pid:
        break
    own = max(own, hwm(proc.pid))
    for c in children(proc.pid): child = max(child, hwm(c))
    time.sleep(0.05)
# The kernel's figure covers the last moments too; it is the larger of the program and its
# children, so it is the program's own while that is the larger.
if usage.ru_maxrss > child: own = max(own, usage.ru_maxrss)
print(f"{name} {own} {child} {os.waitstatus_to_exitcode(status)}")
EOF

results=$work/results
: >"$results"
measure() { python3 "$work/measure.py" "$@" | tee -a "$results"; }
peak() { python3 "$work/peak.py" "$@" | tee -a "$results"; }
field() { awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$results" | tail -1; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
row() { # row LABEL VALUE REFERENCE TARGET: a line of the table
  local r
  r=$(ratio "$2" "$3")
  printf '  %-52s %9s %9s %6s x  (target <= %s)\n' "$1" "$2" "$3" "$r" "$4" | tee -a "$work/table"
}
: >"$work/table"
has() { [[ " ${sections[*]} " == *" $1 "* ]]; }
clis() { echo "new $cli"; [[ -n $baseline ]] && echo "old $baseline"; true; }

# A minute of music-like sound: a chord over quiet pink noise, so that the encoders work as on music.
tone() { # tone SECONDS OUTPUT [ffmpeg output options]
  local seconds=$1 out=$2
  shift 2
  ffmpeg -v error -y -f lavfi -i "sine=f=220:d=$seconds" -f lavfi -i "sine=f=331:d=$seconds" \
    -f lavfi -i "anoisesrc=d=$seconds:c=pink:a=0.08:seed=7" \
    -filter_complex "[0][1]amerge=inputs=2,pan=stereo|c0=c0|c1=c1[t];[t][2]amix=inputs=2:normalize=0" \
    -ar 44100 "$@" "$out"
}

mixed_folder() { # mixed_folder DIR COUNT SECONDS: WAV, Ogg Vorbis and M4A in turn
  local dir=$1 count=$2 seconds=$3 i
  mkdir -p "$dir" "$work/proto$seconds"
  [[ -f $work/proto$seconds/a.wav ]] || {
    tone "$seconds" "$work/proto$seconds/a.wav"
    ffmpeg -v error -y -i "$work/proto$seconds/a.wav" -c:a libvorbis -q:a 5 "$work/proto$seconds/a.ogg"
    ffmpeg -v error -y -i "$work/proto$seconds/a.wav" -c:a aac -b:a 160k "$work/proto$seconds/a.m4a"
  }
  local kinds=(wav ogg m4a)
  for ((i = 0; i < count; i++)); do
    local kind=${kinds[i % 3]}
    cp "$work/proto$seconds/a.$kind" "$dir/$(printf 'track%03d' "$i").$kind"
  done
}

# The sequential `ffmpeg | lame` loop, and xargs -P2 running the same pipeline per file.
cat >"$work/pipe-lame.sh" <<EOF
#!/bin/sh
ffmpeg -v error -i "\$1" -f wav - | lame ${lame_args[*]} - "\$2/\$(basename "\$1").mp3" 2>/dev/null
EOF
cat >"$work/pipe-aac.sh" <<EOF
#!/bin/sh
ffmpeg -v error -i "\$1" -c:a aac -b:a $aac_rate -movflags +faststart "\$2/\$(basename "\$1").m4a"
EOF
chmod +x "$work/pipe-lame.sh" "$work/pipe-aac.sh"
loop() { # loop SCRIPT SRC OUT
  local f
  mkdir -p "$3"
  for f in "$2"/*; do "$1" "$f" "$3"; done
}
export -f loop
parallel2() { # parallel2 SCRIPT SRC OUT
  mkdir -p "$3"
  find "$2" -type f -print0 | xargs -0 -P2 -I{} "$1" {} "$3"
}
export -f parallel2
count_outputs() { find "$1" -type f | wc -l; }

if has mp3 || has m4a; then
  mixed_folder "$work/twelve" 12 60
fi

if has mp3; then
  echo "== 12 x 60 s (WAV, Ogg, M4A) to MP3 Normal"
  measure loop-mp3 bash -c 'loop "$0" "$1" "$2"' "$work/pipe-lame.sh" "$work/twelve" "$work/o-loop-mp3"
  measure xargs-mp3 bash -c 'parallel2 "$0" "$1" "$2"' "$work/pipe-lame.sh" "$work/twelve" "$work/o-xargs-mp3"
  while read -r tag program; do
    measure "$tag-mp3" "$program" -q -a -c mp3 -p 0 "$work/twelve" -o "$work/o-$tag-mp3"
    [[ $(count_outputs "$work/o-$tag-mp3") == 12 ]] || echo "  ($tag made $(count_outputs "$work/o-$tag-mp3") outputs!)"
    row "$tag vorlind-cli vs ffmpeg|lame loop (s)" "$(field "$tag-mp3" 2)" "$(field loop-mp3 2)" 0.48
    row "$tag vorlind-cli vs xargs -P2 ffmpeg|lame (s)" "$(field "$tag-mp3" 2)" "$(field xargs-mp3 2)" 0.92
  done < <(clis)
fi

if has m4a; then
  echo "== 12 x 60 s to M4A Normal"
  measure loop-m4a bash -c 'loop "$0" "$1" "$2"' "$work/pipe-aac.sh" "$work/twelve" "$work/o-loop-m4a"
  while read -r tag program; do
    measure "$tag-m4a" "$program" -q -a -c m4a -p 0 "$work/twelve" -o "$work/o-$tag-m4a"
    row "$tag vorlind-cli vs ffmpeg -c:a aac loop (s)" "$(field "$tag-m4a" 2)" "$(field loop-m4a 2)" 0.50
  done < <(clis)
fi

if has short; then
  echo "== 100 x 2 s to MP3 Normal"
  mixed_folder "$work/hundred" 100 2
  measure loop-short bash -c 'loop "$0" "$1" "$2"' "$work/pipe-lame.sh" "$work/hundred" "$work/o-loop-short"
  while read -r tag program; do
    measure "$tag-short" "$program" -q -a -c mp3 -p 0 "$work/hundred" -o "$work/o-$tag-short"
    row "$tag vorlind-cli vs ffmpeg|lame loop (s)" "$(field "$tag-short" 2)" "$(field loop-short 2)" 0.25
  done < <(clis)
fi

if has cpu; then
  echo "== One 5-minute WAV to MP3, -j 1: CPU seconds"
  mkdir -p "$work/five"
  tone 300 "$work/five/five.wav"
  measure lame-cpu lame "${lame_args[@]}" "$work/five/five.wav" "$work/five.mp3"
  while read -r tag program; do
    measure "$tag-cpu" "$program" -q -a -j 1 -c mp3 -p 0 "$work/five" -o "$work/o-$tag-cpu"
    row "$tag vorlind-cli vs bare lame, CPU (s)" "$(field "$tag-cpu" 3)" "$(field lame-cpu 3)" 1.08
    printf '  %-52s %9s %9s\n' "   context switches: vorlind-cli and children, lame" \
      "$(field "$tag-cpu" 5)" "$(field lame-cpu 5)" | tee -a "$work/table"
  done < <(clis)
fi

if has copy || has scan; then
  # 100,000 small files (1 to 8 KiB, named uniquely) in 2,000 folders, kinds of -t all.
  python3 - "$work/tree" <<'EOF'
import os, sys
root = sys.argv[1]
kinds = [".wav", ".ogg", ".m4a", ".aac"]
blob = bytes(range(256)) * 32
n = 0
for a in range(40):
    for b in range(50):
        folder = os.path.join(root, f"artist{a:02d}", f"album{b:02d}")
        os.makedirs(folder)
        for t in range(50):
            size = 1024 + (n * 7919) % 7168
            with open(os.path.join(folder, f"f{n:06d}{kinds[n % 4]}"), "wb") as f:
                f.write(blob[:size])
            n += 1
EOF
  find_files() { find "$work/tree" -type f \( -iname '*.aac' -o -iname '*.m4a' -o -iname '*.ogg' -o -iname '*.wav' \); }
  export -f find_files
  export work
  find_files >/dev/null  # the same warm cache for everyone
fi

if has copy; then
  echo "== Copy mode: 100,000 small files, 60 MB budget (best of 3, taken in turns)"
  while read -r tag program; do
    for round in 1 2 3; do
      rm -rf "$work/o-$tag-copy" "$work/o-shuf"
      sync
      measure "$tag-copy-$round" "$program" -q -t all -s 60 --seed 1 "$work/tree" -o "$work/o-$tag-copy"
      picks=$(count_outputs "$work/o-$tag-copy")
      mkdir -p "$work/o-shuf"
      sync
      measure "shuf-$tag-$round" bash -c 'find_files | shuf -n "$0" | xargs -d "\n" cp --preserve=mode,timestamps -t "$1"' "$picks" "$work/o-shuf"
    done
    best() { awk -v p="$1-" 'index($1, p) == 1 { if (m == "" || $2 < m) m = $2 } END { print m }' "$results"; }
    row "$tag vorlind-cli vs find|shuf|cp, $picks picks (s)" "$(best "$tag-copy")" "$(best "shuf-$tag")" 1.5
  done < <(clis)
fi

if has scan; then
  echo "== The scan: 100,000 files in 2,000 folders, -t all (a budget of 1 MB: the scan and about 230 small copies)"
  BEST=5 measure find-scan bash -c 'find_files >/dev/null'
  while read -r tag program; do
    BEST=5 measure "$tag-scan" bash -c 'rm -rf "$2" && "$0" -q -t all -s 1 --seed 1 "$1" -o "$2"' \
      "$program" "$work/tree" "$work/o-$tag-scan"
    row "$tag vorlind-cli scan vs find (s)" "$(field "$tag-scan" 2)" "$(field find-scan 2)" 5
    measure "$tag-scan-memory" "$program" -q -t all -s 1 --seed 1 "$work/tree" -o "$work/o-$tag-scan-m"
    printf '  %-52s %9s MB  (target <= 200)\n' "   peak resident size of the scan" \
      "$(($(field "$tag-scan-memory" 4) / 1024))" | tee -a "$work/table"
  done < <(clis)
fi

if has memory; then
  echo "== Memory of one conversion: 6 minutes and an hour of WAV, -j 1"
  mkdir -p "$work/m6" "$work/m60"
  tone 360 "$work/m6/six.wav"
  tone 3600 "$work/m60/hour.wav"
  while read -r tag program; do
    for format in m4a mp3; do
      for length in 6 60; do
        peak "$tag-mem-$format-$length" "$program" -q -a -j 1 -c "$format" "$work/m$length" -o "$work/o-$tag-mem-$format-$length"
        rm -rf "$work/o-$tag-mem-$format-$length"
      done
      printf '  %-52s %9s %9s MB  (target <= 60, flat)\n' \
        "$tag $format: vorlind-cli + encoder, 6 min / 1 h" \
        "$((($(field "$tag-mem-$format-6" 2) + $(field "$tag-mem-$format-6" 3)) / 1024))" \
        "$((($(field "$tag-mem-$format-60" 2) + $(field "$tag-mem-$format-60" 3)) / 1024))" | tee -a "$work/table"
      printf '  %-52s %9s %9s MB\n' "   of which the encoder, 6 min / 1 h" \
        "$(($(field "$tag-mem-$format-6" 3) / 1024))" "$(($(field "$tag-mem-$format-60" 3) / 1024))" |
        tee -a "$work/table"
    done
  done < <(clis)
fi

echo
echo "Measured (name, wall s, CPU s of it and its children, largest resident kB, context switches,"
echo "exit status; for memory: name, the program's peak kB, its encoder's peak kB, exit status):"
sed 's/^/  /' "$results"
echo
echo "Summary ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  %-52s %9s %9s %6s\n' "" "measured" "reference" "ratio"
cat "$work/table"
