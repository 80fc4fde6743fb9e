# The tape the watched window is tested on (check_watch.py): one stage, a wrong answer and the end.
tape: The Door
date: NOV.14 1994
clock: 03:00:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.door

clip door:
    A door in the dark. Somebody breathes
    behind it. Knock, or walk away?

stage door: What do you do?
    answer: Knock -> right
    answer: Walk away -> lost
    hint: Somebody is waiting for you.

clip lost:
    You walk for hours. The door is there
    again. Choose again.

clip end:
    The door opens. The tape ends.
