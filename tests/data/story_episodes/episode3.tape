# Episode 3 written as a story file: the twin of the shipped scene (data/scenes/episode3.json and its
# Episode3Manager), naming its clips, prompts and hints as that scene names its objects, so that the shipped
# scripts play over it with the controller's golden traces (tests/scripts/story_episode_run.py).
tape: Room 13
date: JAN.13 1995
clock: 02:58:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.episode3

clip Tape3Scene1 (ep3/scene1.mp4):
    Tape three. Room thirteen. A knock, and
    your mother's voice. She died last
    winter. It enters only if you answer.
    Open the door, or stay silent?

stage Tape3Scene1Options: Someone is knocking.
    answer Open: Open the door -> Tape3Scene1Failure
    answer Silent: Stay silent -> right
    hint helpAds1: It can only come in if you answer. Do not open: stay silent.

clip Tape3Scene1Failure (ep3/scene1_failed.mp4):
    You opened the door. The hallway is
    empty. Then the light goes out, and it
    is inside, wearing her face. Choose
    again.

clip Tape3Scene2 (ep3/scene2.mp4):
    The knocking stops. The TV shows this
    room, with you in it. A note says: eject
    it, and it starts again. Eject the tape,
    or burn it?

stage Tape3Scene2Options: What do you do with the tape?
    answer Eject: Eject the tape -> Tape3Scene2Failure
    answer Burn: Burn the tape -> right
    hint helpAds2: Ejecting only starts it again. Burn the tape.

clip Tape3Scene2Failure (ep3/scene2_failed.mp4):
    You ejected the tape. The screen goes
    black. Then the tape starts again from
    the beginning, and now you are inside
    it. Choose again.

clip Tape3End (ep3/end.mp4):
    The tape burns. The static stops. For
    the first time, silence. Somewhere far
    away, a new tape starts recording. Thank
    you for watching.
