#!/bin/sh
# Checks the generated clips in MEDIA_DIR: every clip the episode scenes refer to exists and is an
# H.264 (yuv420p) 854x480 video with AAC sound, 5 to 12 seconds long.
# Usage: tests/tools/check_media.sh MEDIA_DIR
if [ $# -ne 1 ]; then
    echo "usage: $0 MEDIA_DIR" >&2
    exit 2
fi
media=$1
if ! command -v ffprobe >/dev/null 2>&1; then
    echo "check_media: ffprobe not found; install it with: apt-get install ffmpeg" >&2
    exit 1
fi

clips="menu/title.mp4
ep1/scene1.mp4 ep1/scene2.mp4 ep1/scene2_failed.mp4 ep1/scene3.mp4 ep1/scene3_failed.mp4 ep1/end.mp4
ep2/scene1.mp4 ep2/scene1_failed.mp4 ep2/scene2.mp4 ep2/scene2_failed.mp4 ep2/end.mp4
ep3/scene1.mp4 ep3/scene1_failed.mp4 ep3/scene2.mp4 ep3/scene2_failed.mp4 ep3/end.mp4"

passed=0
failed=0
for clip in $clips; do
    file=$media/$clip
    if [ ! -f "$file" ]; then
        echo "FAIL $clip: missing"
        failed=$((failed + 1))
        continue
    fi
    video=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,pix_fmt,width,height \
        -of csv=p=0 "$file" 2>&1)
    audio=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$file" 2>&1)
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" 2>&1)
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
done
echo "check_media: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
