// Runs one scenario in DOSBox-X (the emulators package, WebAssembly, headless under Node).
//
//   node run-scenario.js SCENARIO.json
//
// The scenario (JSON):
//   files      [{from, to}]: a host file or folder (copied whole) to a path of the emulator's
//              in-memory disk, e.g. {"from": "/tmp/x/C", "to": "C"}
//   mounts     [{drive, folder, floppy}]: a drive letter on a folder of that disk
//   images     [{drive, files}]: a floppy drive on a list of image files of that disk, the first in
//              the drive; each disk change puts in the next one (after the last, the first again)
//   start      the drive current when the program starts (default C)
//   env        {NAME: VALUE} set before the program runs
//   command    the program's command line, e.g. "P:\\INSTALL.COM <L:\\KEYS.BIN"
//   screen_log true: DOS_SCREEN_LOG is L:\SCREEN.LOG, and keys and changes follow it
//   keys       [{at, dos, ahead}]: the DOS key (its bytes: [97], or [0, 59] for F1) typed once
//              snapshot "at" of the screen log has appeared, or with ahead right after the key
//              before it, for a read that comes only once a key waits (the path entry's)
//   changes    [{at}] the disk change made when snapshot "at" appears, before its key;
//              [{screen}] when the newest snapshot shows that text, each once and in turn
//
// Without screen changes a key whose snapshot does not come within TYPE_AHEAD_MS of the key
// before is typed all the same, unless a change goes before it; screen changes cannot be
// foreseen, so there the keys to type ahead are marked.
//   machine    DOSBox-X's machine setting (default the VGA card, svga_s3): "hercules", "mda"
//   seconds    the time limit (default 60)
//   out        the host folder that receives the result
//
// The log drive L: belongs to the driver: RUN.BAT, STATUS.TXT and the screen log lie there.
// Into "out" go result.json ({status, timed_out, snapshots, keys_typed, changes_made, error}),
// console.txt (DOSBox-X's own output) and every file and folder of the in-memory disk but the
// images, by their paths there (out/C/AUTOEXEC.MRV).
"use strict";

const fs = require("fs");
const path = require("path");
const machine = require("./machine.js");

// js-dos's key codes (GLFW's) for the keys a scenario types: a character, or 0 and a scan code.
const SHIFT = 340;
const CHARACTER_KEYS = {
	" ": [32], "\r": [257], "\x1b": [256], "\b": [259], "\t": [258],
	"'": [39], ",": [44], "-": [45], ".": [46], "/": [47], ";": [59], "=": [61],
	"[": [91], "\\": [92], "]": [93], "`": [96],
	"!": [SHIFT, 49], "@": [SHIFT, 50], "#": [SHIFT, 51], "$": [SHIFT, 52], "%": [SHIFT, 53],
	"^": [SHIFT, 54], "&": [SHIFT, 55], "*": [SHIFT, 56], "(": [SHIFT, 57], ")": [SHIFT, 48],
	"_": [SHIFT, 45], "+": [SHIFT, 61], ":": [SHIFT, 59], "\"": [SHIFT, 39], "<": [SHIFT, 44],
	">": [SHIFT, 46], "?": [SHIFT, 47], "{": [SHIFT, 91], "}": [SHIFT, 93], "|": [SHIFT, 92],
	"~": [SHIFT, 96],
};
const EXTENDED_KEYS = {
	0x3b: 290, 0x3c: 291, 0x3d: 292, 0x3e: 293, 0x3f: 294,	// F1 .. F5
	0x40: 295, 0x41: 296, 0x42: 297, 0x43: 298, 0x44: 299,	// F6 .. F10
	0x85: 300, 0x86: 301,					// F11, F12
	0x47: 268, 0x48: 265, 0x49: 266, 0x4b: 263, 0x4d: 262,	// Home, Up, PgUp, Left, Right
	0x4f: 269, 0x50: 264, 0x51: 267, 0x52: 260, 0x53: 261,	// End, Down, PgDn, Insert, Delete
};

// A disk change must be done before the key that follows it is read.
const CHANGE_SETTLE_MS = 150;
const POLL_MS = 40;
const TYPE_AHEAD_MS = 250;
// Each key is let go 16 ms after it is pressed; the next one is pressed after that.
const KEY_GAP_MS = 40;

function keyCodes(dos) {
	if (dos.length === 2 && dos[0] === 0 && EXTENDED_KEYS[dos[1]] !== undefined)
		return [EXTENDED_KEYS[dos[1]]];
	if (dos.length === 1) {
		const c = String.fromCharCode(dos[0]);
		if (c >= "a" && c <= "z")
			return [c.toUpperCase().charCodeAt(0)];
		if (c >= "A" && c <= "Z")
			return [SHIFT, dos[0]];
		if (c >= "0" && c <= "9")
			return [dos[0]];
		if (CHARACTER_KEYS[c])
			return CHARACTER_KEYS[c];
	}
	throw new Error("no key types " + JSON.stringify(dos));
}

// A placeholder keeps an empty folder on the in-memory disk, which holds only files; DOS
// deletes it before the program starts.
const PLACEHOLDER = "~EMPTY~.DEL";

function collectFiles(scenario) {
	const files = [], empty = [];

	function add(from, to) {
		if (fs.statSync(from).isDirectory()) {
			const names = fs.readdirSync(from);
			if (names.length === 0)
				empty.push(to);
			for (const name of names)
				add(path.join(from, name), to + "/" + name);
		} else {
			files.push({ path: to, contents: new Uint8Array(fs.readFileSync(from)) });
		}
	}
	for (const f of scenario.files || [])
		add(f.from, f.to);
	for (const m of scenario.mounts || [])
		if (!files.some((f) => f.path.startsWith(m.folder + "/")) && !empty.includes(m.folder))
			empty.push(m.folder);
	return { files, empty };
}

// The DOS path of a folder of the in-memory disk, through the drive mounted on it or above it.
function dosPath(mounts, folder) {
	for (const m of mounts)
		if (folder === m.folder || folder.startsWith(m.folder + "/"))
			return m.drive + ":" + folder.slice(m.folder.length).replace(/\//g, "\\") + "\\";
	return null;
}

function walk(node, prefix, out) {
	for (const n of node.nodes || []) {
		const p = prefix ? prefix + "/" + n.name : n.name;
		out.push({ path: p, dir: n.nodes !== null && n.nodes !== undefined });
		if (n.nodes)
			walk(n, p, out);
	}
	return out;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
	const scenario = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
	const out = scenario.out;
	const result = { status: -1, timed_out: false, snapshots: 0, keys_typed: 0, changes_made: 0 };
	let consoleText = "", screenLog = null;
	let ci = null;

	fs.rmSync(out, { recursive: true, force: true });
	fs.mkdirSync(out, { recursive: true });
	function finish(code) {
		fs.writeFileSync(path.join(out, "console.txt"), consoleText);
		// Cut short, the run still shows how far it came.
		if (screenLog !== null && !fs.existsSync(path.join(out, "L", "SCREEN.LOG"))) {
			fs.mkdirSync(path.join(out, "L"), { recursive: true });
			fs.writeFileSync(path.join(out, "L", "SCREEN.LOG"), screenLog);
		}
		fs.writeFileSync(path.join(out, "result.json"), JSON.stringify(result, null, 1) + "\n");
		process.exit(code);
	}
	// DOSBox-X's WebAssembly can fail outside any promise of ours: the result still says so.
	process.on("uncaughtException", (e) => {
		result.error = "DOSBox-X failed: " + String(e && e.message || e);
		finish(1);
	});
	const limit = setTimeout(() => {
		result.timed_out = true;
		result.error = `no end within ${scenario.seconds || 60} s`;
		finish(1);
	}, (scenario.seconds || 60) * 1000);

	try {
		require("emulators");
		emulators.pathPrefix = path.dirname(require.resolve("emulators")) + "/";

		const mounts = [{ drive: "L", folder: "L" }, ...(scenario.mounts || [])];
		const { files, empty } = collectFiles(scenario);
		const env = Object.assign(scenario.screen_log ? { DOS_SCREEN_LOG: "L:\\SCREEN.LOG" } : {},
					  scenario.env || {});
		files.push({ path: "L/RUN.BAT", contents: Buffer.from(machine.runBatch(env, scenario.command), "latin1") });
		const commands = [];
		for (const folder of empty) {
			files.push({ path: folder + "/" + PLACEHOLDER, contents: new Uint8Array(0) });
			const at = dosPath(mounts, folder);
			if (at)
				commands.push(`del ${at}${PLACEHOLDER}`);
		}
		commands.push(`${scenario.start || "C"}:`, "call L:\\RUN.BAT");
		const images = new Set((scenario.images || []).flatMap((i) => i.files));

		ci = await emulators.dosboxXNode([
			{
				dosboxConf: machine.configuration(mounts, scenario.images || [], commands,
					scenario.machine),
				jsdosConf: { version: "8" },
			},
			...files,
		]);
		ci.events().onStdout((text) => { consoleText += text; });
		ci.events().onMessage((type, ...args) => {
			if (type === "error")
				consoleText += "\n[error] " + args.join(" ") + "\n";
		});

		const keys = (scenario.keys || []).slice().sort((a, b) => a.at - b.at);
		const changes = scenario.changes || [];
		const byScreen = changes.filter((c) => c.screen !== undefined);
		let seen = 0, logSize = -1, nextScreenChange = 0, typed = 0, lastActivity = Date.now(), tree;

		let lastKey = 0;
		async function type(k) {
			const wait = lastKey + KEY_GAP_MS - Date.now();
			if (wait > 0)
				await sleep(wait);
			ci.simulateKeyPress(...keyCodes(k.dos));
			typed++;
			lastActivity = lastKey = Date.now();
		}
		for (;;) {
			tree = await ci.fsTree();
			const log = scenario.screen_log ? machine.findNode(tree, "L/SCREEN.LOG") : null;
			if (log && log.size !== logSize) {
				logSize = log.size;
				screenLog = Buffer.from(await ci.fsReadFile("L/SCREEN.LOG")).toString("utf8");
				const shots = machine.snapshots(screenLog);
				for (; seen < shots.length; seen++) {
					const n = seen + 1, shot = shots[seen];
					let change = changes.some((c) => c.at === n);
					if (nextScreenChange < byScreen.length &&
					    shot.rows.some((r) => r.includes(byScreen[nextScreenChange].screen))) {
						nextScreenChange++;
						change = true;
					}
					lastActivity = Date.now();
					if (change) {
						ci.sendBackendEvent(machine.DISK_CHANGE_EVENT);
						result.changes_made++;
						await sleep(CHANGE_SETTLE_MS);
					}
					while (typed < keys.length && (keys[typed].at <= n || keys[typed].ahead))
						await type(keys[typed]);
				}
				result.snapshots = seen;
			}
			// The path entry waits for a key before it reads one, so its snapshot comes only
			// after the key: typed ahead once the program has gone quiet. Early, a key waits in
			// the keyboard buffer for its read; only a disk change must come between the two.
			const next = keys[typed];
			if (next && typed > 0 && next.at === seen + 1 && byScreen.length === 0 &&
			    !changes.some((c) => c.at === next.at) && Date.now() - lastActivity > TYPE_AHEAD_MS)
				await type(next);
			result.keys_typed = typed;
			// Seen once its line is in: the batch creates the file before it writes it.
			const status = machine.findNode(tree, "L/STATUS.TXT");
			if (status && status.size > 0)
				break;
			await sleep(POLL_MS);
		}
		result.status = parseInt(Buffer.from(await ci.fsReadFile("L/STATUS.TXT")).toString(), 10);

		for (const e of walk(tree, "", [])) {
			if (e.path.startsWith(".jsdos") || images.has(e.path))
				continue;
			const to = path.join(out, e.path);
			if (e.dir) {
				fs.mkdirSync(to, { recursive: true });
			} else {
				fs.mkdirSync(path.dirname(to), { recursive: true });
				fs.writeFileSync(to, await ci.fsReadFile(e.path));
			}
		}
	} catch (e) {
		result.error = String(e && e.stack || e);
		clearTimeout(limit);
		finish(1);
	}
	clearTimeout(limit);
	await ci.exit();
	finish(0);
}

main();
