# Episode 1 written as a story file: the twin of the shipped scene (data/scenes/episode1.json and its
# Episode1Manager), naming its clips, prompts and hints as that scene names its objects, so that the shipped
# scripts play over it with the controller's golden traces (tests/scripts/story_episode_run.py).
tape: The House
date: OCT.31 1994
clock: 03:07:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.episode1

clip Tape1Scene1 (ep1/scene1.mp4):
    Tape one. If you are watching this, the
    tape has found you. The house is dark,
    and something is listening. Are you
    still there? Answer yes, or no.

stage inputText: Are you still there?
    words: yes, no
    field: yes or no
    hint helpAds1: Just answer the tape. Type yes or no: either will do.

clip Tape1Scene2 (ep1/scene2.mp4):
    Good. Two doors. Something scratches
    behind the left one. Under the right
    one, a line of daylight. It hates the
    light. Left door, or right door?

stage buttons: Which door?
    answer Left: Left door -> Tape1Scene2Failed2
    answer Right: Right door -> right
    hint helpAds2: It hates the light. Take the door with daylight under it: the right door.

clip Tape1Scene2Failed2 (ep1/scene2_failed.mp4):
    You opened the left door. It was waiting
    in the dark. Long fingers. Cold breath.
    The tape skips back. Choose again.

clip Tape1Scene3 (ep1/scene3.mp4):
    A woman with a knife whispers: Red skin,
    white flesh. It grows on a tree. One a
    day keeps the doctor away. Type the
    word. Five letters.

stage Tape1Scene3Input: What grows on the tree?
    words: apple
    gate: 5 -> Tape1Scene3Falied1
    hint helpAds3: A red fruit from a tree, one a day keeps the doctor away. Type: apple

clip Tape1Scene3Falied1 (ep1/scene3_failed.mp4):
    Wrong. She puts the knife down and turns
    around. She has no face. Think of the
    tree. Five letters. Type again.

clip Tape1End (ep1/end.mp4):
    Apple. She smiles and puts it in your
    hand. The front door opens. You may
    leave. But the tape is still recording
    you.
