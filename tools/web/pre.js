// Runs in the page before the game: the data folder lives in the browser's IndexedDB and is read before main
// starts, so the best score and the tutorial flag are there from the first frame. The game copies it back
// after each frame in which something was written.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  function warn(why) {
    var text = 'This browser does not keep saved games here (' + why + '): the game plays, but forgets its best score.';
    if (Module.haymawWarn) Module.haymawWarn(text); else console.warn('Haymaw: ' + text);
  }
  FS.mkdir('/data');
  var storage = null;
  try { storage = window.indexedDB; } catch (e) { storage = null; }  // some private modes throw here
  if (!storage) {
    warn('no IndexedDB');  // the data folder stays in memory for this visit
    return;
  }
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('haymaw-data');
  FS.syncfs(true, function (err) {
    if (err) warn(err);
    removeRunDependency('haymaw-data');
  });
  // Script-written storage may be evicted under pressure unless the page asks to keep it.
  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then(function (granted) {
      console.log('Haymaw: persistent storage ' + (granted ? 'granted' : 'not granted (the browser decides)'));
    }, function () {});
  }
});
