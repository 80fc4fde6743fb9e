# Tape 4, The Well: each clip once, in the order it plays; after a clip, the stage its end asks.
tape: The Well
date: NOV.13 1994
clock: 02:14:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.well

clip rope:
    You wake at the bottom of a well. The
    water is rising. A rope hangs down from
    the light. Climb, shout, or wait?

stage rope: What do you do?
    answer: Climb -> drowned
    answer: Shout -> nobody_comes
    answer: Wait -> right
    hint: The rope is rotten, and nobody can hear you. Wait.

clip drowned:
    You fall into the black water. It closes
    over your head. The tape skips back.
    Choose again.

clip nobody_comes:
    You shout. Your voice comes back to you.
    Nobody else does. Choose again.

clip echo:
    You wait. Something above repeats every
    word you say. What answers you? Four
    letters.

stage echo: What answers you?
    words: echo, name
    gate: 4 -> echo_laughs
    hint: It says your own words back to you.

clip echo_laughs:
    Wrong. It laughs, and it is your own
    laugh. Four letters. Type again.

clip light:
    A ladder, far above, in the light. Up
    the ladder, or into the dark?

stage light: Which way?
    answer: Up the ladder -> right
    answer: Into the dark -> drowned
    hint: Light comes from above.

clip end:
    You climb towards the light. At the top,
    a camera is recording you. The tape
    ends.
