// Node has no navigator, and SDL's browser joystick code asks it for the
// page's gamepads as SDL starts: under node there are none to find.
if (typeof navigator === 'undefined') globalThis.navigator = {};
