#!/usr/bin/env bash
# Converts a folder of 12 files (WAV, Ogg Vorbis and M4A, 60 s each) to Opus, FLAC and Ogg Vorbis
# with vorlind-cli (one conversion per core, then one at a time), and with the plain pipeline
# "ffmpeg | encoder" run file after file at the same setting, and prints the wall-clock and
# processor time of each and their ratios. A wall-clock ratio of 0.5 or less on two otherwise idle
# cores is the goal; nothing fails on it, since other work on the machine moves it.
#   bench/outputs_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/vorlind-cli
[[ -x $cli ]] || { echo "outputs_bench: $cli is not built (scripts/build vorlind-cli)" >&2; exit 2; }
for program in ffmpeg opusenc flac oggenc; do
  command -v "$program" >/dev/null || { echo "outputs_bench: $program is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
src=$work/src
mkdir -p "$src"

# Pink noise under a tone: something for a lossy encoder to work on, unlike a bare sine.
echo "Making 12 files of 60 s..."
for i in $(seq 1 12); do
  input=(-f lavfi -i "anoisesrc=d=60:c=pink:a=0.05:r=44100:seed=$i" -f lavfi
         -i "sine=f=$((200 + 37 * i)):d=60:sample_rate=44100" -filter_complex "amix=inputs=2,aformat=channel_layouts=stereo")
  case $((i % 3)) in
    0) ffmpeg -v error -y "${input[@]}" -c:a pcm_s16le "$src/track$i.wav" ;;
    1) ffmpeg -v error -y "${input[@]}" -c:a libvorbis -q:a 5 "$src/track$i.ogg" ;;
    2) ffmpeg -v error -y "${input[@]}" -c:a aac -b:a 192k "$src/track$i.m4a" ;;
  esac
done

# Runs a command and prints its wall-clock seconds and the processor seconds of it and its
# children (user + system): the second says how much work it did whatever else ran meanwhile.
timed() {
  local TIMEFORMAT='%R %U %S' out
  out=$({ time "$@" >/dev/null 2>>"$work/stderr.log"; } 2>&1) ||
    { cat "$work/stderr.log" >&2; exit 1; }
  awk 'END { printf "%.2f %.2f\n", $1, $2 + $3 }' <<<"$out"
}

# The plain pipeline of one format for one source into one output.
pipeline() {
  local format=$1 source=$2 output=$3
  case $format in
    opus) ffmpeg -v error -i "$source" -map_metadata -1 -bitexact -f wav - | opusenc --quiet --vbr --bitrate 96 - "$output" ;;
    # flac warns of the unknown length it reads through a pipe; the count below checks its output.
    flac) ffmpeg -v error -i "$source" -map_metadata -1 -bitexact -f wav - |
      flac --silent -5 -o "$output" - 2>/dev/null ;;
    ogg) ffmpeg -v error -i "$source" -map_metadata -1 -bitexact -f wav - | oggenc --quiet -q 3 -o "$output" - ;;
  esac
}

sequential_run() {
  local format=$1 plain=$2 source name
  mkdir -p "$plain"
  for source in "$src"/*; do
    name=$(basename "$source")
    pipeline "$format" "$source" "$plain/${name%.*}.$format"
  done
}

# A count of outputs of a format in a folder, which must be 12.
check() {
  local count
  count=$(find "$2" -name "*.$1" -size +0 | wc -l)
  [[ $count -eq 12 ]] || { echo "outputs_bench: $3 made $count $1 files, not 12" >&2; exit 1; }
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '\n%-6s %23s %23s %23s %7s %7s\n' format "vorlind-cli: wall, cpu" "vorlind-cli -j 1" \
  "sequential pipeline" ratio cpu
for format in opus flac ogg; do
  read -r wall cpu < <(timed "$cli" "$src" -o "$work/out-$format" -c "$format" -a -q)
  check "$format" "$work/out-$format" vorlind-cli
  read -r wall1 cpu1 < <(timed "$cli" "$src" -o "$work/one-$format" -c "$format" -a -q -j 1)
  check "$format" "$work/one-$format" "vorlind-cli -j 1"
  read -r plainWall plainCpu < <(timed sequential_run "$format" "$work/plain-$format")
  check "$format" "$work/plain-$format" "the pipeline"
  printf '%-6s %10.2fs %10.2fs %10.2fs %10.2fs %10.2fs %10.2fs %7s %7s\n' "$format" "$wall" "$cpu" \
    "$wall1" "$cpu1" "$plainWall" "$plainCpu" "$(ratio "$wall" "$plainWall")" "$(ratio "$cpu" "$plainCpu")"
done
echo
echo "ratio: vorlind-cli's wall-clock time over the sequential pipeline's (goal: at most 0.5 on two"
echo "cores, $(nproc) here, load average $(cut -d' ' -f1 /proc/loadavg)); cpu: the same for processor time."
