// The page's touch controls: Left, Right, Thrust and Back, beside the
// picture or under it, each the game's key (the keyboard's Left, Right, Up
// and Escape) for as long as a finger rests on it.
//
// They show on a device whose main pointer is coarse, or from the first
// touch on; a desktop with a mouse never sees them. Every finger on the page
// is followed, so a finger that slides off a control lets it go and one
// that slides onto a control presses it, and several fingers hold several
// controls. A cancelled touch (a call, the app switcher), the page going to
// the background and the window losing focus let everything go: a finger
// the page no longer hears about must not keep the engine burning.
//
// QvTouch.start(send) begins; send(virtualKey, down) is called whenever a
// control's pressed state changes. QvTouch.resend() tells send() again of
// every control held now, for a game that was still loading when it was
// pressed.
(function () {
  'use strict';
  var root = document.documentElement;
  var controls = Array.prototype.slice.call(document.querySelectorAll('#pad [data-key]'));
  // The control under each finger on the page (null: none), by the
  // touch's identifier.
  var fingers = new Map();
  var send = function () {};

  function useTouch() {
    root.classList.add('touch');
  }
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) useTouch();

  function controlAt(x, y) {
    var element = document.elementFromPoint(x, y);
    return element && element.closest ? element.closest('#pad [data-key]') : null;
  }

  function held(control) {
    var on = false;
    fingers.forEach(function (under) { on = on || under === control; });
    return on;
  }

  // Presses and lets go what the fingers now say, each change once.
  function settle() {
    controls.forEach(function (control) {
      var down = held(control);
      if (down === control.classList.contains('pressed')) return;
      control.classList.toggle('pressed', down);
      send(Number(control.getAttribute('data-key')), down);
    });
  }

  function releaseAll() {
    fingers.clear();
    settle();
  }

  function onTouch(event) {
    useTouch();
    var onControl = false;
    if (event.type === 'touchcancel') {
      fingers.clear();
    } else {
      for (var i = 0; i < event.changedTouches.length; ++i) {
        var touch = event.changedTouches[i];
        if (event.type === 'touchend') {
          onControl = onControl || Boolean(fingers.get(touch.identifier));
          fingers.delete(touch.identifier);
        } else {
          var under = controlAt(touch.clientX, touch.clientY);
          fingers.set(touch.identifier, under);
          onControl = onControl || Boolean(under);
        }
      }
    }
    // A touch on a control is the control's alone: no focus moves, no
    // mouse event or click follows, nothing is selected.
    if (onControl && event.cancelable) event.preventDefault();
    settle();
  }

  var live = { capture: true, passive: false };
  ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
    window.addEventListener(type, onTouch, live);
  });
  window.addEventListener('blur', releaseAll);
  window.addEventListener('pagehide', releaseAll);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') releaseAll();
  });

  window.QvTouch = {
    start: function (sender) {
      send = sender;
    },
    resend: function () {
      controls.forEach(function (control) {
        if (control.classList.contains('pressed')) send(Number(control.getAttribute('data-key')), true);
      });
    },
  };
})();
