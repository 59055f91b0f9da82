// The page in the reader's language: the first of navigator.languages that
// the project has a catalogue for, else English. Sets the root's lang and
// dir, translates the picture's text alternative, and gives page.js its
// lookup, window.juliaText (gettext's _): a sentence in the chosen language,
// or the English given when the catalogue lacks it, so that the page never
// shows an empty string or a key. The catalogue (catalogue.js) is made at
// build time from po/*.po (cmake/po-strings.cmake).
'use strict';

(() => {
  const catalogue = window.juliaCatalogue || {};
  const rightToLeft = new Set(['ar', 'fa', 'he', 'ur']);

  // A reader's tag matches a catalogue's by language and script, each filled
  // in where the tag leaves it out: de-AT is de, zh and zh-SG are zh-CN's
  // simplified script, and zh-TW, traditional, is none of the project's.
  const key = (tag) => {
    try {
      const locale = new Intl.Locale(tag).maximize();
      return `${locale.language}-${locale.script}`;
    } catch {
      return String(tag).toLowerCase().split('-')[0];
    }
  };
  const offered = new Map(Object.keys(catalogue).map((tag) => [key(tag), tag]));
  const chosen = (navigator.languages || [navigator.language])
    .map((tag) => (key(tag) === key('en') ? 'en' : offered.get(key(tag))))
    .find((tag) => tag) || 'en';

  const strings = catalogue[chosen] || {};
  const text = (english) => strings[english] || english;
  window.juliaText = text;

  const root = document.documentElement;
  root.lang = chosen;
  root.dir = rightToLeft.has(chosen.split('-')[0]) ? 'rtl' : 'ltr';
  const canvas = document.getElementById('drawing-area');
  canvas.setAttribute('aria-label', text(canvas.getAttribute('aria-label')));
})();
