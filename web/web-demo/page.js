// The web demo's page: DOSBox-X in a worker, its screen on the canvas, the keyboard, and the floppy changes.
"use strict";

// The set's images, as many as the server has: disk1.img, disk2.img, ...
let DISKS = [];
const AUTOEXEC = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\n";
const POLL_MS = 200;
// Keys held while the PC starts go in this far apart, as typed.
const KEY_GAP_MS = 40;

// js-dos's key codes (GLFW's) by KeyboardEvent.code; letters, digits and F1 .. F12 by rule.
const KEYS = {
	Space: 32, Enter: 257, NumpadEnter: 335, Escape: 256, Backspace: 259, Tab: 258,
	ShiftLeft: 340, ShiftRight: 344, ControlLeft: 341, ControlRight: 345, AltLeft: 342, AltRight: 346,
	ArrowUp: 265, ArrowDown: 264, ArrowLeft: 263, ArrowRight: 262,
	Home: 268, End: 269, PageUp: 266, PageDown: 267, Insert: 260, Delete: 261,
	Minus: 45, Equal: 61, BracketLeft: 91, BracketRight: 93, Backslash: 92, Semicolon: 59,
	Quote: 39, Backquote: 96, Comma: 44, Period: 46, Slash: 47,
};

function keyCode(code) {
	if (/^Key[A-Z]$/.test(code))
		return code.charCodeAt(3);
	if (/^Digit[0-9]$/.test(code))
		return code.charCodeAt(5);
	if (/^F([1-9]|1[0-2])$/.test(code))
		return 289 + Number(code.slice(1));
	return KEYS[code];
}

// What the page knows of the run, for the eye and for the page's test.
const demo = { snapshots: 0, latest: null, exitCode: null, disk: 1, changes: 0, held: 0, asked: null };
window.demo = demo;

const canvas = document.getElementById("screen");
const button = document.getElementById("next-disk");
const diskText = document.getElementById("disk");
const statusText = document.getElementById("status");

function showDisk() {
	diskText.textContent = `Disk ${demo.disk} of ${DISKS.length} in drive A:`;
}

// What to do now: the disk asked for beside the disk in the drive, when they differ.
function showHint() {
	if (demo.exitCode !== null)
		statusText.textContent = `INSTALL.COM ended with exit code ${demo.exitCode}.`;
	else if (demo.asked === null)
		statusText.textContent = "INSTALL.COM is running.";
	else if (demo.asked !== demo.disk)
		statusText.textContent = `The installer asks for disk #${demo.asked} (disk ${demo.disk} is in ` +
			"A:): press Next disk, then a key.";
	else
		statusText.textContent = `Disk ${demo.asked} is in drive A: press a key.`;
}

// Until the installer reads its first key, keys are held here and typed then, in order.
const held = [];
let typeKey = null;

for (const [type, pressed] of [["keydown", true], ["keyup", false]])
	window.addEventListener(type, (e) => {
		const code = keyCode(e.code);
		if (code === undefined)
			return;
		// Every key the machine knows goes to it, none to the page (Space would press the button).
		e.preventDefault();
		if (e.repeat)
			return;
		if (typeKey) {
			typeKey(code, pressed);
			return;
		}
		held.push([code, pressed]);
		if (pressed) {
			demo.held++;
			statusText.textContent = `Starting DOSBox-X ... ${demo.held} key${demo.held > 1 ? "s" : ""} ` +
				"held, typed once the installer is ready.";
		}
	});

async function releaseHeld(ci) {
	while (held.length) {
		const [code, pressed] = held.shift();
		ci.sendKeyEvent(code, pressed);
		await new Promise((resolve) => setTimeout(resolve, KEY_GAP_MS));
	}
	typeKey = (code, pressed) => ci.sendKeyEvent(code, pressed);
}

function draw(context, width, height, rgb, rgba) {
	const image = context.createImageData(width, height);

	// A frame comes as RGB (or RGBA); the canvas gets every pixel opaque.
	const pixels = rgba || rgb, step = rgba ? 4 : 3;
	for (let i = 0, j = 0; i < image.data.length; i += 4, j += step) {
		image.data[i] = pixels[j];
		image.data[i + 1] = pixels[j + 1];
		image.data[i + 2] = pixels[j + 2];
		image.data[i + 3] = 255;
	}
	context.putImageData(image, 0, 0);
}

async function fetchBytes(url) {
	const response = await fetch(url);
	if (!response.ok)
		throw new Error(`${url}: ${response.status}`);
	return new Uint8Array(await response.arrayBuffer());
}

// The screen log tells what the installer asks: the page follows it, and so does its test.
async function follow(ci) {
	let logSize = -1;

	for (;;) {
		const tree = await ci.fsTree();
		const log = dosMachine.findNode(tree, "L/SCREEN.LOG");
		if (log && log.size !== logSize) {
			logSize = log.size;
			const text = new TextDecoder().decode(await ci.fsReadFile("L/SCREEN.LOG"));
			const shots = dosMachine.snapshots(text);
			demo.snapshots = shots.length;
			demo.latest = shots.length ? shots[shots.length - 1] : null;
			const asked = demo.latest && demo.latest.rows.join("\n").match(/Please insert disk #(\d+)/);
			demo.asked = asked ? Number(asked[1]) : null;
			button.classList.toggle("asked", !!asked);
			showHint();
			// The installer reads its first key: the keys held meanwhile go in.
			if (shots.length && !typeKey)
				await releaseHeld(ci);
		}
		const status = dosMachine.findNode(tree, "L/STATUS.TXT");
		if (status && status.size > 0) {
			demo.exitCode = parseInt(new TextDecoder().decode(await ci.fsReadFile("L/STATUS.TXT")), 10);
			demo.asked = null;
			showHint();
			button.classList.remove("asked");
			// No program is left to read a disk.
			button.disabled = true;
			return;
		}
		await new Promise((resolve) => setTimeout(resolve, POLL_MS));
	}
}

async function start() {
	const encoder = new TextEncoder();
	DISKS = JSON.parse(new TextDecoder().decode(await fetchBytes("disks/list.json")));
	const images = await Promise.all(DISKS.map((d) => fetchBytes("disks/" + d)));
	const install = await fetchBytes("dos/INSTALL.COM");
	const mounts = [
		{ drive: "C", folder: "C" }, { drive: "L", folder: "L" }, { drive: "P", folder: "P" },
	];
	const conf = dosMachine.configuration(mounts, [{ drive: "A", files: DISKS }],
					      ["C:", "call L:\\RUN.BAT"]);

	emulators.pathPrefix = new URL("emulators/", location.href).href;
	const ci = await emulators.dosboxXWorker([
		{ dosboxConf: conf, jsdosConf: { version: "8" } },
		{ path: "C/AUTOEXEC.BAT", contents: encoder.encode(AUTOEXEC) },
		{ path: "L/RUN.BAT",
		  contents: encoder.encode(dosMachine.runBatch({ DOS_SCREEN_LOG: "L:\\SCREEN.LOG" },
								"P:\\INSTALL.COM")) },
		{ path: "P/INSTALL.COM", contents: install },
		...DISKS.map((d, i) => ({ path: d, contents: images[i] })),
	]);

	const context = canvas.getContext("2d");
	let width = 0, height = 0;
	ci.events().onFrameSize((w, h) => {
		width = canvas.width = w;
		height = canvas.height = h;
	});
	ci.events().onFrame((rgb, rgba) => {
		if (width && height)
			draw(context, width, height, rgb, rgba);
	});

	button.addEventListener("click", () => {
		if (demo.exitCode !== null)
			return;
		ci.sendBackendEvent(dosMachine.DISK_CHANGE_EVENT);
		demo.disk = demo.disk % DISKS.length + 1;
		demo.changes++;
		showDisk();
		showHint();
		canvas.focus();
	});
	button.disabled = false;
	showDisk();
	canvas.focus();
	await follow(ci);
}

start().catch((e) => {
	statusText.textContent = "DOSBox-X did not start: " + e.message;
	demo.error = String(e);
});
