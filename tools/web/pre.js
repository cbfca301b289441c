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
  // A copy the browser refuses (its storage is full, or the player keeps this site from storing) is said on
  // the page once, as a missing IndexedDB is: the game goes on and tries again later.
  // IDBFS loses the browser's refusals: a transaction cancelled for want of room ends with neither "complete"
  // nor an error it passes on, and the copy would wait forever, never tried again.
  var reconcile = IDBFS.reconcile;
  IDBFS.reconcile = function (src, dst, callback) {
    var db = src.type === 'remote' ? src.db : dst.db;
    var answered = false;
    function once(err) {
      if (answered) return;
      answered = true;
      callback(err);
    }
    var transaction = db.transaction;
    db.transaction = function () {
      db.transaction = transaction;
      var t = transaction.apply(db, arguments);
      t.addEventListener('error', function (e) { once((e.target && e.target.error) || t.error || new Error('refused')); });
      t.addEventListener('abort', function () { once(t.error || new Error('cancelled')); });
      return t;
    };
    try {
      reconcile.call(IDBFS, src, dst, once);
    } finally {
      db.transaction = transaction;
    }
  };
  var syncfs = FS.syncfs;
  var refusalSaid = false;
  FS.syncfs = function (populate, callback) {
    return syncfs.call(FS, populate, function (err) {
      if (err && !populate && !refusalSaid) {
        refusalSaid = true;
        var name = (err && err.name) || (err && err.target && err.target.error && err.target.error.name) || '';
        var full = /Quota/i.test(name) || /quota/i.test(String(err && (err.message || err)));
        var text = full ? 'This browser has no room left to keep your saved game: the game plays on, but may forget its best score.'
                        : 'This browser refused to keep your saved game: the game plays on, but may forget its best score.';
        if (Module.haymawWarn) Module.haymawWarn(text); else console.warn('Haymaw: ' + text);
      }
      callback(err);
    });
  };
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

// Leaving the page (Back, a closed tab, the system hiding or freezing it) draws no further frame, so the game
// keeps its score at once, from the event itself. pagehide comes on every way out (a beforeunload handler
// would keep the page out of the browser's back-forward cache in some browsers).
(function () {
  function leaving() {
    if (Module.calledRun && Module._haymaw_leaving) {
      try { Module._haymaw_leaving(); } catch (e) { console.error('Haymaw: keeping the score on leaving failed', e); }
    }
  }
  window.addEventListener('pagehide', leaving);
  document.addEventListener('freeze', leaving);
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') leaving();
  });
})();
