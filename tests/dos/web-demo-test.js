// The web demo in headless Chromium: the prompts answered, Next disk at each disk prompt, the installation completes.
// The first key goes in while the PC is still starting: the page holds it. At the first disk
// prompt the hint names both disks; at the end Next disk is disabled.
//
//   node web-demo-test.js --out DIR --dos DOS-PROGRAMS [--floppies DIR | --make-floppies TOOL --set SET]
//                         [--dos DIR]
//
// With --make-floppies the images are made under DIR/images first, as make floppies makes them.
// Exits 77 (CTest's skip) when Chromium, puppeteer-core or mtools cannot be had, saying why.
// Chromium is Debian's, found on PATH or named by CHROMIUM; nothing downloads a browser. The
// page's screenshot at the prompt for disk 2 is left in DIR/web-demo.png.
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve } = require("../../web/serve.js");

const SKIP = 77;
const SECONDS = 120;

// The default installation to C: from A: without the system test, yes at both questions of the
// disk stage, as a user types it: puppeteer's key names, each typed once the installer has
// logged the screen of its read. The path entry reads its Enter only once it waits, so that
// one is typed when the installer has been quiet a while.
const KEYS = [
	"Space", "c", "y", "Enter", "y", "a", "y", "n", "y", "y",
	"Space", "y",	// disk 2, the fonts
	"Space", "y",	// disk 3, the examples
	"y", "y",
];
const TYPED_AHEAD = new Set([3]);
const QUIET_MS = 400;

function findChromium() {
	if (process.env.CHROMIUM)
		return fs.existsSync(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
	for (const dir of (process.env.PATH || "").split(":"))
		for (const name of ["chromium", "chromium-browser"]) {
			const file = path.join(dir, name);
			if (fs.existsSync(file))
				return file;
		}
	return null;
}

function skip(why) {
	console.log(`SKIPPED: ${why}`);
	process.exit(SKIP);
}

function option(name) {
	const at = process.argv.indexOf("--" + name);
	return at > 0 ? path.resolve(process.argv[at + 1]) : undefined;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(page, what, test) {
	const deadline = Date.now() + 30000;
	for (;;) {
		const demo = await page.evaluate(() => window.demo);
		if (demo && demo.error)
			throw new Error(`the page failed: ${demo.error}`);
		if (demo && test(demo))
			return demo;
		if (Date.now() > deadline)
			throw new Error(`waited in vain for ${what}: ${JSON.stringify(demo)}`);
		await sleep(50);
	}
}

const shows = (demo, text) => !!demo.latest && demo.latest.rows.some((r) => r.includes(text));

async function main() {
	const chromium = findChromium();
	if (!chromium)
		skip("Chromium is not installed (Debian's package chromium): the web page was not tested");
	let puppeteer;
	try {
		require.resolve("emulators");
		puppeteer = require("puppeteer-core");
	} catch (e) {
		skip("the npm packages are not installed (make test installs them): the web page was not tested");
	}
	const out = option("out") || fs.mkdtempSync(path.join(os.tmpdir(), "web-demo-"));
	fs.mkdirSync(out, { recursive: true });
	let floppies = option("floppies");
	if (option("make-floppies")) {
		floppies = path.join(out, "images");
		try {
			execFileSync("sh", ["-c", "command -v mformat"], { stdio: "ignore" });
		} catch (e) {
			skip("mtools is not installed (Debian's package mtools): no floppy images");
		}
		execFileSync(option("make-floppies"), [option("set"), floppies], { stdio: "ignore" });
	}
	const profile = fs.mkdtempSync(path.join(os.tmpdir(), "web-demo-profile-"));
	const { server, url } = await serve({ port: 0, floppies, dos: option("dos") });
	const browser = await puppeteer.launch({
		executablePath: chromium,
		headless: true,
		pipe: true,
		ignoreDefaultArgs: true,
		args: [
			"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
			"--disable-background-networking", "--disable-component-update", "--disable-sync",
			`--user-data-dir=${profile}`, "--window-size=800,640",
			...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
		],
	});
	const failures = [];
	const elsewhere = [];
	const timer = setTimeout(() => {
		console.error(`FAILED: no end within ${SECONDS} s`);
		process.exit(1);
	}, SECONDS * 1000);

	try {
		const page = await browser.newPage();
		await page.setViewport({ width: 780, height: 600 });
		page.on("request", (r) => {
			if (!r.url().startsWith(url) && !/^(blob|data):/.test(r.url()))
				elsewhere.push(r.url());
		});
		page.on("pageerror", (e) => failures.push(`page error: ${e.message}`));
		// Everything the page asks its server for is there, its icon too.
		page.on("response", (r) => r.status() >= 400 && failures.push(`${r.status()} for ${r.url()}`));
		await page.goto(url);
		await page.waitForSelector("#screen");
		// Before DOSBox-X has started: the page holds the key and says so.
		await page.keyboard.press(KEYS[0], { delay: 30 });
		const early = await page.evaluate(() => ({ held: window.demo.held, snapshots: window.demo.snapshots,
			status: document.getElementById("status").textContent }));
		const expect = (ok, what) => ok || failures.push(what);
		expect(early.snapshots === 0 && early.held === 1 && early.status.includes("1 key held"),
		       `the key typed while the PC starts: ${JSON.stringify(early)}`);

		const prompts = [], hints = [];
		let shot = false;
		for (let i = 1; i < KEYS.length; i++) {
			let demo;
			if (TYPED_AHEAD.has(i)) {
				await sleep(QUIET_MS);
				demo = await until(page, `snapshot ${i}`, (d) => d.snapshots >= i);
			} else {
				demo = await until(page, `snapshot ${i + 1}`, (d) => d.snapshots >= i + 1);
			}
			const asked = demo.latest.rows.join("\n").match(/Please insert disk #\d/);
			if (asked && !TYPED_AHEAD.has(i)) {
				prompts.push(asked[0]);
				if (!shot) {
					await sleep(500);	// the canvas a frame or two behind the log
					await page.screenshot({ path: path.join(out, "web-demo.png") });
					shot = true;
				}
				if (prompts.length === 1)
					hints.push(await page.$eval("#status", (e) => e.textContent));
				await page.click("#next-disk");
				await sleep(150);
				if (prompts.length === 1)
					hints.push(await page.$eval("#status", (e) => e.textContent));
			}
			await page.keyboard.press(KEYS[i], { delay: 30 });
		}
		const end = await until(page, "the end of INSTALL.COM", (d) => d.exitCode !== null);
		const status = await page.$eval("#status", (e) => e.textContent);
		// No program is left to read a disk: the button does nothing now.
		await page.click("#next-disk").catch(() => {});
		await sleep(150);
		const after = await page.evaluate(() => ({ disabled: document.getElementById("next-disk").disabled,
			changes: window.demo.changes }));

		expect(after.disabled && after.changes === 2, `Next disk at the end: ${JSON.stringify(after)}`);
		expect(JSON.stringify(hints) === JSON.stringify([
			"The installer asks for disk #2 (disk 1 is in A:): press Next disk, then a key.",
			"Disk 2 is in drive A: press a key."]), `the hints at disk 2: ${JSON.stringify(hints)}`);
		expect(end.exitCode === 0, `exit code ${end.exitCode}, not 0`);
		expect(shows(end, "Morvalon 3D installation complete."),
		       "the last screen does not show the completion text:\n" + (end.latest ? end.latest.rows.join("\n") : ""));
		expect(status === "INSTALL.COM ended with exit code 0.", `the page says "${status}"`);
		expect(JSON.stringify(prompts) === JSON.stringify(["Please insert disk #2", "Please insert disk #3"]),
		       `disk prompts ${JSON.stringify(prompts)}`);
		expect(end.changes === 2 && end.disk === 3, `${end.changes} changes, disk ${end.disk} in the drive`);
		expect(elsewhere.length === 0, `requests beyond the page's server: ${elsewhere.join(" ")}`);
	} catch (e) {
		failures.push(String(e && e.stack || e));
	}
	clearTimeout(timer);
	await browser.close();
	server.close();
	fs.rmSync(profile, { recursive: true, force: true });
	for (const f of failures)
		console.error("FAILED: " + f);
	console.log(failures.length ? "0 passed, 1 failed" : "1 passed, 0 failed");
	process.exit(failures.length ? 1 : 0);
}

main();
