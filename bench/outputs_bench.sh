#!/usr/bin/env bash
# Converts a folder of 12 files (WAV, Ogg Vorbis and M4A, 60 s each) to Opus, FLAC and Ogg Vorbis
# with vorlind-cli (one conversion per core), and with the plain pipeline
# "ffmpeg | encoder" run file after file at the same setting, and prints the time of each and
# their ratio. A ratio of 0.5 or less on two cores is the goal; nothing fails on it.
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

seconds() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.2f", b - a }'; }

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

printf '\n%-6s %12s %12s %8s\n' format vorlind-cli "sequential" ratio
for format in opus flac ogg; do
  out=$work/out-$format
  start=$(seconds)
  "$cli" "$src" -o "$out" -c "$format" -a -q 2>"$work/$format.log" ||
    { cat "$work/$format.log" >&2; exit 1; }
  vorlind=$(since "$start")
  count=$(find "$out" -name "*.$format" | wc -l)
  [[ $count -eq 12 ]] || { echo "outputs_bench: vorlind-cli made $count $format files, not 12" >&2; exit 1; }

  plain=$work/plain-$format
  mkdir -p "$plain"
  start=$(seconds)
  for source in "$src"/*; do
    name=$(basename "$source")
    pipeline "$format" "$source" "$plain/${name%.*}.$format"
  done
  sequential=$(since "$start")
  count=$(find "$plain" -name "*.$format" -size +0 | wc -l)
  [[ $count -eq 12 ]] || { echo "outputs_bench: the pipeline made $count $format files, not 12" >&2; exit 1; }
  ratio=$(awk -v a="$vorlind" -v b="$sequential" 'BEGIN { printf "%.2f", a / b }')
  printf '%-6s %11.2fs %11.2fs %8s\n' "$format" "$vorlind" "$sequential" "$ratio"
done
echo
echo "ratio = vorlind-cli time / sequential pipeline time (goal: at most 0.5 on two cores; $(nproc) here)"
