// The page side of the web window system (Toolkit/Web/WebWindowSystem.cpp): the DOM elements that stand for
// the toolkit's windows, the queue of the user's input, the wait of the main loop, the modal message and
// the ended state. Added to the program's JavaScript before its own code (--pre-js), so it sees `Module`.
//
// The C++ side asks and the page answers: nothing here calls into the program. Input is queued and taken
// by the loop (Module.tabletsPage.take), and the loop's wait (Module.tabletsPage.wait) is a promise that
// input, a wake-up of the loop or its time-out settles. The program's code thus always runs on its own
// stack, never inside an event handler of the page, which is what lets the loop and the modal message
// give the browser its turn while they wait.
//
// Workers of the program load this file too; they have no document and take no part.
if (typeof document !== 'undefined' && !Module['ENVIRONMENT_IS_PTHREAD']) {
    Module['tabletsPage'] = (function () {
        // Event kinds as the C++ side reads them (TPageEventKind in WebWindowSystem.cpp).
        var EV_MOUSE_DOWN = 1, EV_MOUSE_UP = 2, EV_MOUSE_MOVE = 3, EV_KEY_DOWN = 4, EV_KEY_UP = 5,
            EV_VIEWPORT = 6, EV_MESSAGE_CLOSED = 7, EV_VISIBILITY = 8, EV_CONTEXT = 9;

        var windows = new Map(); // handle -> {el, canvas, kind}
        var queue = [];
        var waiter = null;
        var pressed = 0; // the window a mouse button went down on: it gets the release wherever it happens
        var focused = 0; // the window the keyboard goes to (the toolkit's choice)
        var messages = []; // open message dialogs, innermost last
        var messageCount = 0;
        var frames = 0;
        var measure = null;
        window.tabletsFrames = 0;

        function wake() {
            if (waiter !== null) {
                var resolve = waiter;
                waiter = null;
                resolve();
            }
        }

        function push(event) {
            queue.push(event);
            wake();
        }

        function shiftOf(e) {
            // TShiftStateFlag bits: ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble.
            var s = 0;
            if (e.shiftKey) s |= 1;
            if (e.altKey) s |= 2;
            if (e.ctrlKey) s |= 4;
            if (e.buttons !== undefined) {
                if (e.buttons & 1) s |= 8;
                if (e.buttons & 2) s |= 16;
                if (e.buttons & 4) s |= 32;
            }
            return s;
        }

        // TMouseButton: mbLeft, mbRight, mbMiddle.
        function buttonOf(e) {
            return e.button === 2 ? 1 : e.button === 1 ? 2 : 0;
        }

        // A point of the page in a window's client coordinates (CSS pixels, the toolkit's units).
        function clientPoint(handle, e) {
            var w = windows.get(handle);
            if (!w) return [0, 0];
            var r = w.el.getBoundingClientRect();
            return [Math.floor(e.clientX - r.left), Math.floor(e.clientY - r.top)];
        }

        function pushMouse(kind, handle, e) {
            var p = clientPoint(handle, e);
            var shift = shiftOf(e);
            if (kind === EV_MOUSE_DOWN && e.detail === 2) shift |= 64;
            push({kind: kind, window: handle, x: p[0], y: p[1], button: buttonOf(e), shift: shift});
        }

        function listen(handle, el) {
            el.addEventListener('mousedown', function (e) {
                e.stopPropagation();
                if (messages.length > 0) return;
                pressed = handle;
                pushMouse(EV_MOUSE_DOWN, handle, e);
                // The toolkit moves the focus itself; the browser's own would only fight it.
                e.preventDefault();
            });
            el.addEventListener('mousemove', function (e) {
                // While a button is held the window it went down on has the moves (the document's
                // listener below), wherever the pointer is.
                if (messages.length > 0 || pressed !== 0) return;
                e.stopPropagation();
                pushMouse(EV_MOUSE_MOVE, handle, e);
            });
            el.addEventListener('contextmenu', function (e) {
                e.preventDefault();
            });
        }

        document.addEventListener('mouseup', function (e) {
            if (pressed === 0) return;
            var handle = pressed;
            if (e.buttons === 0) pressed = 0;
            if (windows.has(handle)) pushMouse(EV_MOUSE_UP, handle, e);
        });
        document.addEventListener('mousemove', function (e) {
            if (pressed !== 0 && windows.has(pressed)) pushMouse(EV_MOUSE_MOVE, pressed, e);
        });

        // Key codes as the toolkit names them (vkReturn 0x0D, vkEscape 0x1B, letters and digits as upper-case
        // ASCII): the browser's keyCode is that already for every key the toolkit looks at.
        function keyEvent(kind, e) {
            if (messages.length > 0 || e.metaKey) return;
            // The browser keeps its own shortcuts (reload, zoom, the developer tools).
            if (e.ctrlKey && e.key !== 'Control') return;
            if (e.key === 'F5' || e.key === 'F11' || e.key === 'F12') return;
            e.preventDefault();
            var text = kind === EV_KEY_DOWN && e.key.length === 1 ? e.key : '';
            push({kind: kind, window: focused, key: e.keyCode, shift: shiftOf(e), text: text,
                  repeat: e.repeat ? 1 : 0});
        }
        document.addEventListener('keydown', function (e) {
            keyEvent(EV_KEY_DOWN, e);
        });
        document.addEventListener('keyup', function (e) {
            keyEvent(EV_KEY_UP, e);
        });

        var lastRatio = window.devicePixelRatio || 1;
        function viewportChanged() {
            push({kind: EV_VIEWPORT});
        }
        window.addEventListener('resize', viewportChanged);
        // A change of the page's zoom or of the monitor changes devicePixelRatio, not always the size.
        function watchRatio() {
            var query = window.matchMedia('(resolution: ' + lastRatio + 'dppx)');
            query.addEventListener('change', function () {
                lastRatio = window.devicePixelRatio || 1;
                viewportChanged();
                watchRatio();
            }, {once: true});
        }
        if (window.matchMedia) watchRatio();

        // A hidden page (another tab, a minimised window) is drawn once it shows again, as an iconified
        // window is on the desktop.
        document.addEventListener('visibilitychange', function () {
            push({kind: EV_VISIBILITY});
        });

        function colour(rgb) {
            // 0x00BBGGRR
            return 'rgb(' + (rgb & 255) + ',' + ((rgb >> 8) & 255) + ',' + ((rgb >> 16) & 255) + ')';
        }

        var page = {
            // The viewport in CSS pixels and the device pixels per CSS pixel.
            viewportWidth: function () { return document.documentElement.clientWidth || window.innerWidth; },
            viewportHeight: function () { return document.documentElement.clientHeight || window.innerHeight; },
            pixelRatio: function () { return window.devicePixelRatio || 1; },

            // kind: 0 plain child, 1 top-level, 2 dialog, 3 OpenGL surface (a canvas).
            hidden: function () {
                return document.visibilityState === 'hidden';
            },
            // The browser may take a canvas's WebGL context away (a GPU reset, a driver update, too many
            // contexts in the browser) and give it back later. Taking the loss (preventDefault) is what asks
            // for it back; the program hears of both (x: 0 lost, 1 given back) and stops drawing until then.
            watchContext: function (selector) {
                var canvas = document.querySelector(selector);
                if (!canvas || canvas.dataset.tabletsWatched) return;
                canvas.dataset.tabletsWatched = '1';
                function report(restored) {
                    push({kind: EV_CONTEXT, window: Number(canvas.dataset.tabletsWindow) || 0, x: restored});
                }
                canvas.addEventListener('webglcontextlost', function (e) {
                    e.preventDefault();
                    console.warn('Tablets: the browser took the WebGL context away; the scene is not drawn ' +
                                 'until the browser gives it back.');
                    report(0);
                });
                canvas.addEventListener('webglcontextrestored', function () {
                    report(1);
                });
            },
            // Whether the canvas's WebGL context is lost now (a loss may follow a restoration at once).
            contextLost: function (selector) {
                var canvas = document.querySelector(selector);
                var gl = canvas ? canvas.getContext('webgl2') : null;
                return gl !== null && gl.isContextLost();
            },
            // A failure the page cannot recover from by itself, said in the console as an error.
            fail: function (text) {
                console.error('Tablets: ' + text);
            },

            create: function (handle, parent, kind, x, y, width, height) {
                var el;
                if (kind === 3) {
                    // The page's own canvas serves the first surface; any other gets one of its own.
                    el = document.getElementById('tablets-viewer');
                    if (!el || el.dataset.tabletsWindow) {
                        el = document.createElement('canvas');
                        el.id = 'tablets-viewer-' + handle;
                    }
                    el.dataset.tabletsWindow = String(handle);
                    el.tabIndex = -1;
                } else {
                    el = document.createElement('div');
                }
                el.style.position = parent === 0 ? 'fixed' : 'absolute';
                el.style.display = 'none';
                el.style.margin = '0';
                el.style.padding = '0';
                el.style.border = '0';
                el.style.overflow = 'hidden';
                el.style.boxSizing = 'border-box';
                var w = {el: el, kind: kind, parent: parent};
                windows.set(handle, w);
                page.place(handle, x, y, width, height, 0, 0);
                var host = parent !== 0 && windows.has(parent) ? windows.get(parent).el : document.body;
                host.appendChild(el);
                listen(handle, el);
            },
            // Turns a plain child into a push button showing `caption`: the browser draws it, the toolkit
            // still decides what a press of it does. Its id is "tablets-" and the caption in lower case.
            makeButton: function (handle, caption) {
                var w = windows.get(handle);
                if (!w || w.kind === 4) return;
                var button = document.createElement('button');
                button.type = 'button';
                button.style.cssText = w.el.style.cssText;
                button.style.font = '11px "DejaVu Sans", Verdana, sans-serif';
                button.textContent = caption;
                var id = 'tablets-' + caption.toLowerCase().replace(/[^a-z0-9]+/g, '-');
                if (!document.getElementById(id)) button.id = id;
                w.el.replaceWith(button);
                w.el = button;
                w.kind = 4;
                listen(handle, button);
            },
            destroy: function (handle) {
                var w = windows.get(handle);
                if (!w) return;
                // The descendants' elements go with the element; the C++ side forgets them itself.
                w.el.remove();
                windows.delete(handle);
                if (pressed === handle) pressed = 0;
                if (focused === handle) focused = 0;
            },
            forget: function (handle) {
                windows.delete(handle);
            },
            show: function (handle, visible) {
                var w = windows.get(handle);
                if (w) w.el.style.display = visible ? 'block' : 'none';
            },
            // Position and size in CSS pixels; a canvas also takes its size in device pixels.
            place: function (handle, x, y, width, height, deviceWidth, deviceHeight) {
                var w = windows.get(handle);
                if (!w) return;
                w.el.style.left = x + 'px';
                w.el.style.top = y + 'px';
                w.el.style.width = width + 'px';
                w.el.style.height = height + 'px';
                if (w.kind === 3) {
                    w.el.width = Math.max(1, deviceWidth);
                    w.el.height = Math.max(1, deviceHeight);
                }
            },
            caption: function (handle, text) {
                var w = windows.get(handle);
                if (!w) return;
                if (w.kind === 4) w.el.textContent = text;
                if (w.parent === 0 && text) document.title = text;
            },
            // Top to bottom.
            restack: function (handles) {
                for (var i = 0; i < handles.length; ++i) {
                    var w = windows.get(handles[i]);
                    if (w) w.el.style.zIndex = String(handles.length - i);
                }
            },
            focus: function (handle) {
                focused = handle;
                var w = windows.get(handle);
                if (w && w.kind === 4) w.el.focus({preventScroll: true});
                else if (document.activeElement && document.activeElement !== document.body)
                    document.activeElement.blur();
            },
            background: function (handle, rgb) {
                var w = windows.get(handle);
                if (w && w.kind !== 3 && w.kind !== 4) w.el.style.backgroundColor = colour(rgb);
            },
            canvasSelector: function (handle) {
                var w = windows.get(handle);
                return w && w.kind === 3 ? '#' + w.el.id : '';
            },
            canvasSize: function (handle) {
                var w = windows.get(handle);
                return w && w.kind === 3 ? [w.el.width, w.el.height] : [0, 0];
            },
            textWidth: function (pixelHeight, bold, text) {
                if (measure === null) measure = document.createElement('canvas').getContext('2d');
                measure.font = (bold ? 'bold ' : '') + pixelHeight + 'px "DejaVu Sans", Verdana, sans-serif';
                return Math.ceil(measure.measureText(text).width);
            },

            pending: function () {
                return queue.length > 0;
            },
            take: function () {
                return queue.length > 0 ? queue.shift() : null;
            },
            // Settles when input arrives, wake() is called or `ms` pass (never by time when ms < 0).
            wait: function (ms) {
                if (queue.length > 0) return Promise.resolve();
                return new Promise(function (resolve) {
                    var timer = 0;
                    waiter = function () {
                        if (timer !== 0) clearTimeout(timer);
                        resolve();
                    };
                    if (ms >= 0) {
                        timer = setTimeout(function () {
                            waiter = null;
                            resolve();
                        }, ms);
                    }
                });
            },
            wake: wake,

            // The modal message: a <dialog> with the text and an OK button; OK, Return, keypad Enter and
            // Escape dismiss it. Returns its number for messageOpen.
            showMessage: function (text) {
                // A dismissed message stays in the page, closed, until the next one takes its place.
                var previous = document.getElementById('tablets-message');
                if (previous && !previous.open) previous.remove();
                var dialog = document.createElement('dialog');
                if (!document.getElementById('tablets-message')) dialog.id = 'tablets-message';
                dialog.style.font = '11px "DejaVu Sans", Verdana, sans-serif';
                var p = document.createElement('p');
                p.textContent = text;
                p.style.margin = '0 0 12px 0';
                p.style.whiteSpace = 'pre-wrap';
                var ok = document.createElement('button');
                ok.type = 'button';
                ok.textContent = 'OK';
                ok.style.minWidth = '75px';
                var row = document.createElement('div');
                row.style.textAlign = 'center';
                row.appendChild(ok);
                dialog.appendChild(p);
                dialog.appendChild(row);
                document.body.appendChild(dialog);
                var entry = {dialog: dialog, open: true, id: ++messageCount};
                messages.push(entry);
                function dismiss() {
                    if (!entry.open) return;
                    entry.open = false;
                    if (dialog.open) dialog.close();
                    if (dialog.id !== 'tablets-message') dialog.remove();
                    messages.splice(messages.indexOf(entry), 1);
                    push({kind: EV_MESSAGE_CLOSED});
                }
                ok.addEventListener('click', dismiss);
                dialog.addEventListener('keydown', function (e) {
                    e.stopPropagation();
                    if (e.key === 'Enter' || e.key === 'Escape') {
                        e.preventDefault();
                        dismiss();
                    }
                });
                dialog.addEventListener('keyup', function (e) {
                    e.stopPropagation();
                });
                // Escape may close a modal dialog before its keydown reaches us.
                dialog.addEventListener('close', dismiss);
                dialog.showModal();
                ok.focus();
                return entry.id;
            },
            messageOpen: function (id) {
                return messages.some(function (entry) {
                    return entry.id === id;
                });
            },

            framePresented: function () {
                ++frames;
                window.tabletsFrames = frames;
                if (frames === 1 && window.performance && performance.mark) performance.mark('tablets-first-frame');
            },

            // The program has ended: the page keeps only a line that says so.
            ended: function () {
                messages.slice().forEach(function (entry) {
                    entry.open = false;
                    entry.dialog.remove();
                });
                messages = [];
                windows.forEach(function (w) {
                    w.el.remove();
                });
                windows.clear();
                var viewer = document.getElementById('tablets-viewer');
                if (viewer) viewer.remove();
                if (!document.getElementById('tablets-ended')) {
                    var p = document.createElement('p');
                    p.id = 'tablets-ended';
                    p.textContent = 'Tablets has ended. Reload the page to start it again.';
                    p.style.font = '16px "DejaVu Sans", Verdana, sans-serif';
                    p.style.margin = '24px';
                    document.body.appendChild(p);
                }
                document.body.style.background = '#fff';
                document.body.style.color = '#000';
                document.title = 'Tablets (ended)';
            }
        };
        return page;
    })();
}
