#!/bin/sh
# Checks the clips in MEDIA_DIR: every clip the data in DATA_DIR plays (as `tapes list` reports them) exists and is,
# when generated, an H.264 (yuv420p) 854x480 video with AAC sound, 5 to 12 seconds long; a clip of footage (recorded
# in MEDIA_DIR/footage.json by tapes import) is H.264 (yuv420p) of even size up to 1920x1080 at 25 or 30 fps with
# AAC 48 kHz stereo sound, up to an hour long.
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

footage=$(python3 "$(dirname "$0")/../support/footage.py" "$media") || {
    echo "check_media: $media/footage.json cannot be read" >&2
    exit 1
}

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
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" </dev/null 2>&1)
    problem=""
    if printf '%s\n' "$footage" | grep -qxF -- "$clip"; then
        kind="footage"
        video=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,pix_fmt,width,height,avg_frame_rate \
            -of csv=p=0 "$file" </dev/null 2>&1)
        audio=$(ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 \
            "$file" </dev/null 2>&1)
        if ! printf '%s\n' "$video" | awk -F, '{ exit !(NR == 1 && $1 == "h264" && $2 % 2 == 0 && $3 % 2 == 0 &&
                $2 <= 1920 && $3 <= 1080 && $4 == "yuv420p" && ($5 == "25/1" || $5 == "30/1")) }'; then
            problem="video is '$video', expected h264, an even size up to 1920x1080, yuv420p, 25/1 or 30/1"
        fi
        [ -z "$problem" ] && [ "$audio" != "aac,48000,2" ] && problem="audio is '$audio', expected aac,48000,2"
        range="0.05 3600"
    else
        kind="made"
        video=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,pix_fmt,width,height \
            -of csv=p=0 "$file" </dev/null 2>&1)
        audio=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$file" </dev/null 2>&1)
        [ "$video" = "h264,854,480,yuv420p" ] || problem="video is '$video', expected h264,854,480,yuv420p"
        [ -z "$problem" ] && [ "$audio" != "aac" ] && problem="audio is '$audio', expected aac"
        range="5 12"
    fi
    if [ -z "$problem" ] && ! awk -v d="$duration" -v r="$range" \
            'BEGIN { split(r, b, " "); exit !(d + 0 == d && d >= b[1] && d <= b[2]) }'; then
        problem="duration is '$duration' s, expected $range s"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $clip: $problem"
        failed=$((failed + 1))
    else
        echo "ok   $clip ($kind, $duration s)"
        passed=$((passed + 1))
    fi
done <<EOF_CLIPS
$clips
EOF_CLIPS
echo "check_media: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
