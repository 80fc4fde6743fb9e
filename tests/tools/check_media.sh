#!/bin/sh
# Checks the generated clips in MEDIA_DIR: every clip the data in DATA_DIR plays (as `tapes list` reports them)
# exists and is an H.264 (yuv420p) 854x480 video with AAC sound, 5 to 12 seconds long.
# Usage: tests/tools/check_media.sh TAPES DATA_DIR MEDIA_DIR
if [ $# -ne 3 ]; then
    echo "usage: $0 TAPES DATA_DIR MEDIA_DIR" >&2
    exit 2
fi
tapes=$1
data=$2
media=$3
if ! command -v ffprobe >/dev/null 2>&1; then
    echo "check_media: ffprobe not found; install it with: apt-get install ffmpeg" >&2
    exit 1
fi
if ! listing=$("$tapes" list --data "$data"); then
    echo "check_media: $tapes list --data $data failed" >&2
    exit 1
fi
clips=$(printf '%s\n' "$listing" | sed -n 's/^clip //p')
if [ -z "$clips" ]; then
    echo "check_media: the data in $data plays no clip" >&2
    exit 1
fi

passed=0
failed=0
# One clip a line (a path may hold spaces); the loop runs in this shell, so that the counts stay.
while IFS= read -r clip; do
    file=$media/$clip
    if [ ! -f "$file" ]; then
        echo "FAIL $clip: missing"
        failed=$((failed + 1))
        continue
    fi
    video=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,pix_fmt,width,height \
        -of csv=p=0 "$file" </dev/null 2>&1)
    audio=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$file" </dev/null 2>&1)
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" </dev/null 2>&1)
    problem=""
    [ "$video" = "h264,854,480,yuv420p" ] || problem="video is '$video', expected h264,854,480,yuv420p"
    [ -z "$problem" ] && [ "$audio" != "aac" ] && problem="audio is '$audio', expected aac"
    if [ -z "$problem" ] && ! awk -v d="$duration" 'BEGIN { exit !(d + 0 == d && d >= 5 && d <= 12) }'; then
        problem="duration is '$duration' s, expected 5 to 12"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $clip: $problem"
        failed=$((failed + 1))
    else
        echo "ok   $clip ($duration s)"
        passed=$((passed + 1))
    fi
done <<EOF_CLIPS
$clips
EOF_CLIPS
echo "check_media: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
