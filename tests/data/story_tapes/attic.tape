# A tape of one stage, beside the three-stage well.tape: the menu lists it fifth.
tape: The Attic
date: FEB.02 1995
clock: 04:20:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.attic

clip ladder: A ladder up into the attic. Something breathes up there. Climb, or stay?

stage ladder: Up the ladder?
    answer: Climb -> right
    answer: Stay -> stay
    hint: It is only the wind. Climb.

clip stay: You stay, and the breathing comes down to you. Choose again.
clip end: It was only the wind, in a box of old tapes. The tape ends.
