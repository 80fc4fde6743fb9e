// Starts the page: loads its module (tapes.js and what it imports). A module that cannot be loaded (the network
// went, a file is missing) runs nothing of its own, so this small classic script says on the launch card what
// failed and offers to retry; the module's own start-up failures it reports itself.
(function () {
    'use strict';
    import('./tapes.js').catch(function (e) {
        var error = document.getElementById('launcherror');
        var start = document.getElementById('start');
        var retry = document.getElementById('retry');
        error.textContent = 'Tapes could not start: tapes.js did not load (' + (e && e.message ? e.message : e) + ')';
        error.hidden = false;
        start.hidden = true;
        retry.hidden = false;
        retry.addEventListener('click', function () { location.reload(); });
        retry.focus();
        console.error('tapes: tapes.js did not load: ' + (e && e.message ? e.message : e));
    });
})();
