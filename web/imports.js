// The functions the module imports from the page. Each hands over to a
// callback the page gave when it created the module (see runner.js).
mergeInto(LibraryManager.library, {
  webFrameDue__sig: 'id',
  webFrameDue: function (retraces) {
    return Module['frameDue'](retraces) ? 1 : 0;
  },
  webSleep__sig: 'v',
  webSleep: function () {
    Asyncify.handleSleep(function (wakeUp) {
      Module['sleep'](wakeUp);
    });
  },
  webFinished__sig: 'vi',
  webFinished: function (status) {
    Module['finished'](status);
  },
});
