// Behaviour of the server's web pages: theme, library menus, update requests and the library
// browser. Everything talks to the server through its HTTP API; page data is always inserted as
// text, never as markup.
(function () {
  'use strict';

  const root = document.documentElement;
  const storedTheme = (function () {
    try { return localStorage.getItem('zimbrel-theme'); } catch (e) { return null; }
  })();
  const prefersDark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
  root.dataset.theme = storedTheme || (prefersDark ? 'dark' : 'light');

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function requestId() {
    let id = null;
    try { id = sessionStorage.getItem('zimbrel-request-id'); } catch (e) { id = null; }
    if (!id) {
      id = (window.crypto && crypto.randomUUID) ? crypto.randomUUID() : String(Date.now()) + Math.random();
      try { sessionStorage.setItem('zimbrel-request-id', id); } catch (e) { /* private mode */ }
    }
    return id;
  }

  function api(path, options) {
    const opts = Object.assign({ headers: {} }, options || {});
    opts.headers['x-request-id'] = requestId();
    return fetch(path, opts);
  }

  function setupTheme() {
    const button = document.querySelector('[data-theme-toggle]');
    if (!button) return;
    const label = function () {
      button.setAttribute('aria-label', root.dataset.theme === 'dark' ? 'Use light theme' : 'Use dark theme');
    };
    label();
    button.addEventListener('click', function () {
      root.dataset.theme = root.dataset.theme === 'dark' ? 'light' : 'dark';
      try { localStorage.setItem('zimbrel-theme', root.dataset.theme); } catch (e) { /* ignore */ }
      label();
    });
  }

  function closeMenus(except) {
    document.querySelectorAll('[data-menu]').forEach(function (menu) {
      if (menu === except) return;
      const pop = menu.querySelector('[data-menu-popover]');
      const toggle = menu.querySelector('[data-menu-toggle]');
      if (pop) pop.hidden = true;
      if (toggle) toggle.setAttribute('aria-expanded', 'false');
    });
  }

  function setupMenus() {
    document.querySelectorAll('[data-menu]').forEach(function (menu) {
      const toggle = menu.querySelector('[data-menu-toggle]');
      const pop = menu.querySelector('[data-menu-popover]');
      if (!toggle || !pop) return;
      toggle.addEventListener('click', function (event) {
        event.stopPropagation();
        const open = pop.hidden;
        closeMenus(menu);
        pop.hidden = !open;
        toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
      });
    });
    document.addEventListener('click', function () { closeMenus(null); });
    document.addEventListener('keydown', function (event) { if (event.key === 'Escape') closeMenus(null); });
  }

  let pollTimer = null;
  function setUpdating(running) {
    const all = document.querySelector('[data-update-all]');
    if (all) { all.disabled = running; all.classList.toggle('is-busy', running); }
    document.querySelectorAll('[data-library-card]').forEach(function (card) {
      card.classList.toggle('is-updating', running);
    });
  }

  function pollStatus() {
    if (pollTimer) clearTimeout(pollTimer);
    api('/v2/libraries/update/status').then(function (r) { return r.json(); }).then(function (status) {
      setUpdating(!!status.running);
      if (status.running) pollTimer = setTimeout(pollStatus, 2000);
    }).catch(function () { setUpdating(false); });
  }

  function startUpdate(path) {
    closeMenus(null);
    api(path, { method: 'POST' }).then(function (r) { return r.json(); }).then(function (reply) {
      if (reply.running) { setUpdating(true); pollTimer = setTimeout(pollStatus, 1500); }
    }).catch(function () { /* the status poll shows the truth */ });
  }

  function setupUpdates() {
    const section = document.querySelector('[data-update-libraries]');
    if (!section) return;
    const all = section.querySelector('[data-update-all]');
    if (all) all.addEventListener('click', function () { startUpdate('/v2/libraries/update'); });
    section.querySelectorAll('[data-update-library]').forEach(function (button) {
      button.addEventListener('click', function () {
        startUpdate('/v2/library/' + encodeURIComponent(button.dataset.updateLibrary) + '/update');
      });
    });
    section.querySelectorAll('[data-rescan-xml-library]').forEach(function (button) {
      button.addEventListener('click', function () {
        startUpdate('/v2/library/' + encodeURIComponent(button.dataset.rescanXmlLibrary) + '/rescan-xml');
      });
    });
    pollStatus();
  }

  function setupSettingsForm() {
    document.querySelectorAll('input[data-controls]').forEach(function (box) {
      const target = document.getElementById(box.dataset.controls);
      if (!target) return;
      const sync = function () { target.disabled = false; target.classList.toggle('is-off', !box.checked); };
      box.addEventListener('change', sync);
      sync();
    });
  }

  // ---- Library browser -------------------------------------------------------------------------

  function setupBrowser() {
    const body = document.body;
    if (!body.dataset.browserLibraryId) return;
    const libraryId = body.dataset.browserLibraryId;
    const libraryName = body.dataset.browserLibraryName || '';
    const base = '/v2/library/' + encodeURIComponent(libraryId);
    const view = body.dataset.browserInitialView || 'folder';
    const itemId = body.dataset.browserInitialItemId || '1';
    const rootNode = document.querySelector('[data-browser-root]');
    const title = document.querySelector('[data-browser-title]');
    const back = document.querySelector('[data-browser-back]');
    const crumbs = document.querySelector('[data-browser-breadcrumbs]');
    const search = document.querySelector('[data-browser-search]');
    const searchInput = document.querySelector('[data-browser-search-input]');
    const searchClear = document.querySelector('[data-browser-search-clear]');
    const pageBase = '/webui/library/' + encodeURIComponent(libraryId);

    function coverUrl(hash) { return base + '/cover/' + encodeURIComponent(hash) + '.jpg'; }

    function setCrumbs(parts) {
      crumbs.textContent = '';
      const libs = el('a', null, 'Libraries');
      libs.href = '/webui#libraries';
      crumbs.appendChild(libs);
      const all = [{ label: libraryName, href: pageBase }].concat(parts || []);
      all.forEach(function (part) {
        crumbs.appendChild(el('span', 'separator', '/'));
        if (part.href) { const a = el('a', null, part.label); a.href = part.href; crumbs.appendChild(a); }
        else crumbs.appendChild(el('span', null, part.label));
      });
    }

    function showMessage(text) {
      rootNode.textContent = '';
      rootNode.appendChild(el('p', 'empty', text));
    }

    function itemCard(item) {
      const card = el('a', 'card item-card');
      const img = el('img', 'item-cover');
      img.alt = '';
      img.loading = 'lazy';
      if (item.type === 'folder') {
        card.href = pageBase + '/folder/' + encodeURIComponent(item.id);
        if (item.first_comic_hash) img.src = coverUrl(item.first_comic_hash);
        card.appendChild(img);
        card.appendChild(el('span', 'folder-badge', 'Folder'));
        card.appendChild(el('span', 'item-title', item.folder_name));
        card.appendChild(el('span', 'item-meta', (item.num_children >= 0 ? item.num_children : 0) + ' items'));
      } else {
        card.href = pageBase + '/comic/' + encodeURIComponent(item.id);
        img.src = coverUrl(item.hash);
        card.appendChild(img);
        card.appendChild(el('span', 'item-title', item.title || item.file_name));
        const pages = item.num_pages ? (item.current_page + ' / ' + item.num_pages) : '';
        card.appendChild(el('span', 'item-meta', item.read ? 'Read' : pages));
      }
      return card;
    }

    function showItems(items, emptyText) {
      rootNode.textContent = '';
      if (!items.length) { showMessage(emptyText); return; }
      const grid = el('div', 'item-grid');
      items.forEach(function (item) { grid.appendChild(itemCard(item)); });
      rootNode.appendChild(grid);
    }

    function loadFolder(id) {
      search.hidden = false;
      api(base + '/folder/' + encodeURIComponent(id) + '/metadata').then(function (r) {
        return r.ok ? r.json() : null;
      }).then(function (folder) {
        if (folder && String(folder.id) !== '1') {
          title.textContent = folder.folder_name;
          back.hidden = false;
          back.onclick = function () { location.href = pageBase + '/folder/' + encodeURIComponent(folder.parent_id); };
          setCrumbs([{ label: folder.folder_name }]);
        } else {
          title.textContent = libraryName;
          setCrumbs([]);
        }
      }).catch(function () { /* title stays */ });
      api(base + '/folder/' + encodeURIComponent(id) + '/content').then(function (r) { return r.json(); })
        .then(function (items) { showItems(items, 'This folder is empty.'); })
        .catch(function () { showMessage('The folder could not be loaded.'); });
    }

    function loadComic(id) {
      api(base + '/comic/' + encodeURIComponent(id) + '/fullinfo').then(function (r) {
        if (!r.ok) throw new Error('missing');
        return r.json();
      }).then(function (comic) {
        const name = comic.title || comic.file_name;
        title.textContent = name;
        back.hidden = false;
        back.onclick = function () { location.href = pageBase + '/folder/' + encodeURIComponent(comic.parent_id); };
        setCrumbs([{ label: name }]);
        rootNode.textContent = '';
        const detail = el('div', 'card comic-detail');
        const img = el('img', 'item-cover');
        img.alt = '';
        img.src = coverUrl(comic.hash);
        detail.appendChild(img);
        const info = el('div');
        const dl = el('dl');
        [['File', comic.file_name], ['Pages', comic.num_pages], ['Progress', comic.read ? 'Read' : comic.current_page],
         ['Series', comic.series], ['Writer', comic.writer], ['Publisher', comic.publisher]].forEach(function (row) {
          if (row[1] === undefined || row[1] === null || row[1] === '') return;
          dl.appendChild(el('dt', null, row[0]));
          dl.appendChild(el('dd', null, row[1]));
        });
        info.appendChild(dl);
        const read = el('a', 'button button-primary', 'Read');
        read.href = pageBase + '/comic/' + encodeURIComponent(comic.id) + '/read';
        info.appendChild(read);
        detail.appendChild(info);
        rootNode.appendChild(detail);
      }).catch(function () { showMessage('This comic is not in the library.'); });
    }

    function loadReader(id) {
      let page = 0;
      let count = 0;
      let currentUrl = null;
      rootNode.textContent = '';
      const reader = el('div', 'reader');
      const img = el('img');
      img.alt = '';
      const controls = el('div', 'reader-controls');
      const prev = el('button', 'button', 'Previous');
      const label = el('span', 'item-meta', '');
      const next = el('button', 'button', 'Next');
      controls.append(prev, label, next);
      reader.append(controls, img);
      rootNode.appendChild(reader);

      function showPage(attempt) {
        api(base + '/comic/' + encodeURIComponent(id) + '/page/' + page + '/remote').then(function (r) {
          if (r.status === 412 && attempt < 100) { setTimeout(function () { showPage(attempt + 1); }, 300); return null; }
          if (!r.ok) throw new Error('page');
          return r.blob();
        }).then(function (blob) {
          if (!blob) return;
          if (currentUrl) URL.revokeObjectURL(currentUrl);
          currentUrl = URL.createObjectURL(blob);
          img.src = currentUrl;
          label.textContent = (page + 1) + ' / ' + count;
          api(base + '/comic/' + encodeURIComponent(id) + '/update', { method: 'POST', body: 'currentPage:' + (page + 1) });
        }).catch(function () { label.textContent = 'The page could not be loaded.'; });
      }
      prev.addEventListener('click', function () { if (page > 0) { page -= 1; showPage(0); } });
      next.addEventListener('click', function () { if (page + 1 < count) { page += 1; showPage(0); } });

      api(base + '/comic/' + encodeURIComponent(id) + '/remote').then(function (r) {
        if (!r.ok) throw new Error('open');
        return r.text();
      }).then(function (text) {
        text.split('\r\n').forEach(function (line) {
          const colon = line.indexOf(':');
          const key = line.slice(0, colon);
          const value = line.slice(colon + 1);
          if (key === 'numpages') count = parseInt(value, 10) || 0;
          if (key === 'title' && value) title.textContent = value;
          if (key === 'currentPage') page = Math.max(0, (parseInt(value, 10) || 1) - 1);
        });
        if (count && page >= count) page = 0;
        setCrumbs([{ label: title.textContent }]);
        back.hidden = false;
        back.onclick = function () { location.href = pageBase + '/comic/' + encodeURIComponent(id); };
        showPage(0);
      }).catch(function () { showMessage('This comic could not be opened.'); });
    }

    search.addEventListener('submit', function (event) {
      event.preventDefault();
      const query = searchInput.value.trim();
      searchClear.hidden = !query;
      if (!query) { loadFolder(itemId); return; }
      api(base + '/search', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ query: query }) })
        .then(function (r) { return r.json(); })
        .then(function (items) { title.textContent = 'Search'; showItems(items, 'No results.'); })
        .catch(function () { showMessage('The search failed.'); });
    });
    searchClear.addEventListener('click', function () {
      searchInput.value = '';
      searchClear.hidden = true;
      loadFolder(itemId);
    });

    if (view === 'comic') loadComic(itemId);
    else if (view === 'reader') loadReader(itemId);
    else loadFolder(itemId);
  }

  document.addEventListener('DOMContentLoaded', function () {
    setupTheme();
    setupMenus();
    setupUpdates();
    setupSettingsForm();
    setupBrowser();
  });
})();
